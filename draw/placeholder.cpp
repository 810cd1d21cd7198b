// Placeholder until the first drawing procedure lands.
namespace {}
