# The image file tests write their PNG cases with libpng itself (and check
# chunk CRCs with zlib's crc32, which libpng links).
find_package(PNG REQUIRED)
target_link_libraries(test_image_load PRIVATE PNG::PNG)
