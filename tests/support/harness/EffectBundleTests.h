#pragma once

#include "BypassRoundTrip.h"
#include "Vst3Host.h"

#include <gtest/gtest.h>

/** The host-side checks every effect bundle shares, declared in a product's host test (inside
    its anonymous namespace): a `bundle()` loaded once per binary from `modulePath`, a fixture that
    stops when the bundle did not load, and the state round trip, the parameter fuzz while playing
    and the host bypass round trip over the product's first `parameterCount` parameters. The
    product's own cases (description, playback, latency, editor) follow as TEST_F on `Fixture`. */
#define QRL_EFFECT_BUNDLE_TESTS(Fixture, modulePath, parameterCount)                                   \
    constexpr int productParameters = parameterCount;                                                  \
                                                                                                       \
    qrltest::Vst3Bundle& bundle()                                                                      \
    {                                                                                                  \
        static qrltest::Vst3Bundle b (qrltest::Vst3Bundle::bundleOfModule (juce::File (modulePath)));   \
        return b;                                                                                      \
    }                                                                                                  \
                                                                                                       \
    class Fixture : public ::testing::Test                                                             \
    {                                                                                                  \
    protected:                                                                                         \
        void SetUp() override { ASSERT_TRUE (bundle().isLoaded()) << bundle().error(); }              \
    };                                                                                                 \
                                                                                                       \
    TEST_F (Fixture, StateRoundTripsThroughTheHost)                                                    \
    {                                                                                                  \
        qrltest::Vst3StateOptions options;                                                             \
        options.productParameters = productParameters;                                                 \
        const auto result = qrltest::checkVst3StateRoundTrip (bundle(), options);                     \
        EXPECT_TRUE (result.passed) << result.message;                                                 \
    }                                                                                                  \
                                                                                                       \
    TEST_F (Fixture, SurvivesParameterChangesWhileProcessing)                                          \
    {                                                                                                  \
        qrltest::Vst3FuzzOptions options;                                                              \
        options.productParameters = productParameters;                                                 \
        const auto result = qrltest::fuzzVst3Parameters (bundle(), options);                          \
        EXPECT_TRUE (result.passed) << result.message;                                                 \
    }                                                                                                  \
                                                                                                       \
    TEST_F (Fixture, HostBypassIsTheProductsAB)                                                        \
    {                                                                                                  \
        const auto result = qrltest::checkBypassRoundTrip (bundle().factory());                       \
        EXPECT_TRUE (result.passed) << result.message;                                                 \
    }
