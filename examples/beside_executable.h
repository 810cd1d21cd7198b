// Where an example finds the files it ships with: beside its executable, so
// that it runs from any working directory.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

// The path of the file name in the executable's folder; name as it is when
// that folder cannot be found (no /proc).
inline std::string beside_executable(const char* name) {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return name;
    return (executable.parent_path() / name).string();
}
