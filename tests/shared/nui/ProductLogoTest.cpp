#include "ProductLogo.h"

#include <gtest/gtest.h>

TEST (ProductLogo, IsASquareJpegDecodedOnceThroughTheCache)
{
    const auto bytes = nui::productLogoBytes();
    ASSERT_GT (bytes.getSize(), 3u);
    const auto* b = static_cast<const juce::uint8*> (bytes.getData());
    EXPECT_EQ (b[0], 0xff); // JPEG start-of-image marker
    EXPECT_EQ (b[1], 0xd8);

    const auto logo = nui::productLogo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 1024);
    EXPECT_EQ (logo.getHeight(), 1024);

    // A second call shares the cached pixels instead of decoding again.
    const auto again = nui::productLogo();
    EXPECT_EQ (logo.getPixelData(), again.getPixelData());
}
