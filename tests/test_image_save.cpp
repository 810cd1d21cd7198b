// image_save_png and image_save_bmp: read back word for word, alpha included;
// failures leave whatever stood at the path and no file beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <vrell/draw/image_load.h>
#include <vrell/draw/image_save.h>
#include <vrell/draw/load_bitmap.h>
#include <vrell/runtime/image.h>
#include <vrell/runtime/runtime.h>

using namespace vrell;

namespace {
// Lets unique_ptr release images through image_destroy instead of delete, also when a failed
// ASSERT leaves a test early.
struct ImageDeleter {
    void operator()(Image* image) const { image_destroy(image); }
};
using ImagePtr = std::unique_ptr<Image, ImageDeleter>;

// A picture of every alpha byte and scattered colours, its width not a
// multiple of 4 so that rows carry padding.
ImagePtr every_alpha(std::int32_t w, std::int32_t h) {
    ImagePtr image(image_create(w, h));
    // A fixed start value gives the same colours on each run, so a failure can be repeated. The
    // unsigned arithmetic below wraps by design.
    std::uint32_t state = 12345;
    for (std::int32_t y = 0; y < h; ++y)
        for (std::int32_t x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // The alpha byte is the pixel's index modulo 256, so a picture needs 256 pixels to
            // show them all: 64 x 5 has 320, while 13 x 7 stops at alpha 90.
            image_pixel(image.get(), x, y) = (state & 0x00FFFFFFu) | static_cast<Color>((y * w + x) % 256) << 24;
        }
    return image;
}

// Leaves the image with its owner. The const_cast is there because image_pixel is called with a
// non-const pointer, and the pixels are just read.
std::vector<Color> words(const Image* image) {
    std::vector<Color> out;
    if (image == nullptr) return out;
    for (std::int32_t y = 0; y < image->height; ++y)
        for (std::int32_t x = 0; x < image->width; ++x) out.push_back(image_pixel(const_cast<Image*>(image), x, y));
    return out;
}

// Takes ownership of a freshly loaded image and frees it on return. A null image gives an empty
// list, which matches no saved picture.
std::vector<Color> loaded_words(Image* image) {
    ImagePtr owned(image);
    return words(owned.get());
}

// The files of a folder, by name.
std::vector<std::string> listing(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of this process's own: other runs of the same tests (a parallel
// ctest, another build) use folders of theirs.
std::filesystem::path fresh_dir(const std::string& name) {
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("vrell-save-" + name + "-" + std::to_string(getpid()));
    // Process ids are reused, so a folder left by an earlier run may have the same name. It is
    // emptied first, because the tests compare the full listing.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}
}  // namespace

TEST(ImageSave, RoundTripsGiveTheSameWords) {
    const std::filesystem::path dir = fresh_dir("round");
    // Rows of 1, 13 and 3 pixels carry padding and rows of 64 carry none, so a saver that wrote
    // whole pitches would fail on the others.
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{13, 7}, std::pair{64, 5}, std::pair{3, 90}}) {
        ImagePtr image = every_alpha(w, h);
        // Taken before any save, so the later comparison also shows whether saving changed the
        // image.
        const std::vector<Color> want = words(image.get());
        const std::string png = (dir / "a.png").string();
        const std::string bmp = (dir / "a.bmp").string();
        ASSERT_TRUE(image_save_png(image.get(), png.c_str())) << runtime_error();
        ASSERT_TRUE(image_save_bmp(image.get(), bmp.c_str())) << runtime_error();
        EXPECT_EQ(loaded_words(image_load(png.c_str())), want) << w << " x " << h << " PNG";
        EXPECT_EQ(loaded_words(image_load(bmp.c_str())), want) << w << " x " << h << " BMP by image_load";
        EXPECT_EQ(loaded_words(load_bitmap(bmp.c_str())), want) << w << " x " << h << " BMP by load_bitmap";
        EXPECT_EQ(words(image.get()), want) << "the image is only read";
        // Saving again replaces the file, and nothing is left beside it.
        ASSERT_TRUE(image_save_png(image.get(), png.c_str()));
        EXPECT_EQ(listing(dir), (std::vector<std::string>{"a.bmp", "a.png"}));
    }
    std::filesystem::remove_all(dir);
}

// The BMP's layout, byte for byte where other programs look: 32 bits, bottom
// row first, bit fields naming the alpha byte.
TEST(ImageSave, BmpHeaderNamesTheAlphaMask) {
    const std::filesystem::path dir = fresh_dir("bmp");
    ImagePtr image(image_create(2, 2));
    image_pixel(image.get(), 0, 0) = 0x11223344u;  // top row
    image_pixel(image.get(), 1, 1) = 0x80FF0000u;  // bottom row
    const std::string path = (dir / "h.bmp").string();
    ASSERT_TRUE(image_save_bmp(image.get(), path.c_str())) << runtime_error();
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 14 bytes of file header and 108 of info header make 122, followed by 2 * 2 * 4 = 16 bytes of
    // pixels. Rows of 32-bit pixels need no padding.
    ASSERT_EQ(b.size(), 122u + 16u);
    // Builds the value from single bytes, so the check does not depend on the machine's byte
    // order.
    const auto le32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24);
    };
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(2), 138u);
    EXPECT_EQ(le32(10), 122u);
    EXPECT_EQ(le32(14), 108u);
    EXPECT_EQ(le32(18), 2u);
    // The height is positive, which in BMP means that the bottom row is stored first.
    EXPECT_EQ(le32(22), 2u);
    EXPECT_EQ(b[28], 32);
    // Compression 3 is BI_BITFIELDS: the channel masks at 54 to 66 say where red, green, blue and
    // alpha lie.
    EXPECT_EQ(le32(30), 3u);
    EXPECT_EQ(le32(54), 0x00FF0000u);
    EXPECT_EQ(le32(58), 0x0000FF00u);
    EXPECT_EQ(le32(62), 0x000000FFu);
    EXPECT_EQ(le32(66), 0xFF000000u);
    // The first stored row is y = 1, so its second pixel, (1, 1), is at 122 + 4. The top row
    // follows, with (0, 0) at 122 + 8.
    EXPECT_EQ(le32(122 + 4), 0x80FF0000u) << "the bottom row comes first";
    EXPECT_EQ(le32(122 + 8), 0x11223344u);
    std::filesystem::remove_all(dir);
}

TEST(ImageSave, AReplacedFileKeepsItsPermissionsAndALinkStays) {
    const std::filesystem::path dir = fresh_dir("replace");
    ImagePtr image = every_alpha(3, 2);
    const std::filesystem::path file = dir / "shot.png";
    ASSERT_TRUE(image_save_png(image.get(), file.string().c_str()));
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    // The target is relative and is resolved from the link's own folder, so it names the file
    // saved above.
    std::filesystem::create_symlink("shot.png", dir / "link.png");
    // A picture of another size, so old contents left in place could not pass for the new ones.
    ImagePtr other = every_alpha(5, 4);
    ASSERT_TRUE(image_save_png(other.get(), (dir / "link.png").string().c_str())) << runtime_error();
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.png"));
    // Replacing a file by renaming a new one over it would bring the new file's permissions along,
    // so the saver has to carry the old ones over.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
    EXPECT_EQ(loaded_words(image_load(file.string().c_str())), words(other.get())) << "the link's file replaced";
    EXPECT_EQ(listing(dir), (std::vector<std::string>{"link.png", "shot.png"}));
    std::filesystem::remove_all(dir);
}

TEST(ImageSave, FailuresSayWhyAndLeaveThePathAsItWas) {
    const std::filesystem::path dir = fresh_dir("fail");
    ImagePtr image = every_alpha(4, 4);
    struct Case {
        const char* name;
        const Image* image;
        std::string path;
        const char* says;
    };
    std::filesystem::create_directory(dir / "folder");
    // With something inside it, the folder can show afterwards that the failed save neither
    // removed nor emptied it.
    std::filesystem::create_directory(dir / "folder" / "inside");
    const Case cases[] = {
        {"no image", nullptr, (dir / "x.png").string(), "no image"},
        {"no path", image.get(), "", "no path"},
        {"no such folder", image.get(), (dir / "missing" / "x.png").string(), "No such file or directory"},
        {"a folder at the path", image.get(), (dir / "folder").string(), "cannot rename"},
    };
    for (const Case& c : cases) {
        // Both savers have the same signature, so one loop runs each case through both and expects
        // the same wording.
        for (const auto save : {image_save_png, image_save_bmp}) {
            EXPECT_FALSE(save(c.image, c.path.c_str())) << c.name;
            EXPECT_NE(std::string(runtime_error()).find(c.says), std::string::npos) << c.name << ": " << runtime_error();
        }
    }
    EXPECT_FALSE(image_save_png(image.get(), nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder" / "inside")) << "the folder is left as it was";
    // The listing also shows that the save into "missing" did not create that folder.
    EXPECT_EQ(listing(dir), std::vector<std::string>{"folder"}) << "nothing is left beside the path";
    // An image whose header describes no 32-bit rows is refused.
    Image narrow = *image;
    // Four pixels need 16 bytes a row, so a pitch of 4 contradicts the width. Only the copy's
    // header is changed, and the original image stays valid.
    narrow.pitch = 4;
    EXPECT_FALSE(image_save_bmp(&narrow, (dir / "n.bmp").string().c_str()));
    std::filesystem::remove_all(dir);
}
