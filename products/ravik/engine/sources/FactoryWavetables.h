#pragma once

#include "Wavetable.h"
#include "WavetableBank.h"

#include <array>
#include <memory>
#include <vector>

namespace ravik
{

/** The factory tables, computed from closed formulas. The tables are immutable, so every caller
    in a process shares one set, built once on first use. */
std::shared_ptr<Wavetable> makeBasicsTable();
std::shared_ptr<Wavetable> makePulseTable();
std::shared_ptr<Wavetable> makeHarmoniaTable();
std::shared_ptr<Wavetable> makeVoxTable();
std::shared_ptr<Wavetable> makeDigitalTable();
std::shared_ptr<Wavetable> makeCapturedPlaceholderTable();

/** Stores the six factory tables in bank slots 0 to 5, in that order. */
void installFactoryTables (WavetableBank& bank);

namespace factory
{
    /** The name of the table the CAPTURED slot holds until something is captured or imported. */
    inline constexpr const char* capturedPlaceholderName = "CAPTURED (empty)";

    constexpr int numFrames = 64;

    /** Raw frames of each generator, before the band-limited build. */
    std::vector<Wavetable::Frame> basicsFrames();
    std::vector<Wavetable::Frame> pulseFrames();
    std::vector<Wavetable::Frame> harmoniaFrames();
    std::vector<Wavetable::Frame> voxFrames();
    std::vector<Wavetable::Frame> digitalFrames();
    std::vector<Wavetable::Frame> capturedPlaceholderFrames();

    /** A freshly built table of each generator, shared with no one. */
    std::shared_ptr<Wavetable> buildBasicsTable();
    std::shared_ptr<Wavetable> buildPulseTable();
    std::shared_ptr<Wavetable> buildHarmoniaTable();
    std::shared_ptr<Wavetable> buildVoxTable();
    std::shared_ptr<Wavetable> buildDigitalTable();
    std::shared_ptr<Wavetable> buildCapturedPlaceholderTable();

    using TableSet = std::array<std::shared_ptr<Wavetable>, WavetableBank::numSlots>;

    /** All six tables freshly built, in bank slot order. */
    TableSet buildAllTables();
} // namespace factory

} // namespace ravik
