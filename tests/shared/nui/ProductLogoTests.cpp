#include "ProductLogo.h"

#include <gtest/gtest.h>

TEST (ProductLogo, DecodesTheEmbeddedEmblemOnceAndSharesIt)
{
    const auto logo = nui::productLogo();
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 1024);
    EXPECT_EQ (logo.getHeight(), 1024);
    EXPECT_TRUE (logo.hasAlphaChannel());

    // Transparent outside the disc, opaque dark at its middle, lit on the ring's top.
    EXPECT_EQ (logo.getPixelAt (4, 4).getAlpha(), 0);
    EXPECT_EQ (logo.getPixelAt (512, 512 + 250).getAlpha(), 255);
    const auto ringTop = logo.getPixelAt (512, 512 - 338);
    EXPECT_GT (ringTop.getBrightness(), 0.8f);
    EXPECT_LT (logo.getPixelAt (512 - 200, 512 + 200).getBrightness(), 0.2f);

    // The cache hands out the same pixels, not a second decode.
    const auto again = nui::productLogo();
    EXPECT_EQ (again.getPixelData(), logo.getPixelData());
}
