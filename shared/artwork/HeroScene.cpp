/*
 * Builds a scene from an area and its colours, leaving level at its default of 1.
 */
#include "HeroScene.h"

namespace art
{

HeroScene HeroScene::make (juce::Rectangle<float> area, juce::Colour primary, juce::Colour secondary,
                           juce::Colour tertiary, float heroBand, bool simpleView, bool noir)
{
    HeroScene scene;
    scene.area = area;
    scene.primary = primary;
    scene.secondary = secondary;
    scene.tertiary = tertiary;
    scene.cx = area.getX() + 0.5f * area.getWidth();
    scene.cy = area.getY() + 0.6f * area.getHeight();
    scene.s = 0.13f * area.getWidth();
    // Needs cx, cy and s first: a 1000 x 500 area at the origin gives s = 130 and hero (500,
    // 258.4).
    scene.hero = { scene.cx, scene.cy - 0.32f * scene.s };
    scene.heroBand = heroBand;
    scene.simpleView = simpleView;
    scene.noir = noir;
    return scene;
}

} // namespace art
