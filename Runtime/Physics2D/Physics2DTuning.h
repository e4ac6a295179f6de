#pragma once

// The 2D solver's tuning values as the 2D physics settings last set them. The
// library fixes its own at build time: of these only the skin radius (copied
// into each shape when it is made) and the velocity threshold (each fixture's
// restitution threshold) reach the world; the others are kept and reported.
struct Physics2DTuning
{
    float polygonRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 0.13962634f; // 8 degrees
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 157.07964f; // 9000 degrees
    float maxRotationSquared = 157.07964f * 157.07964f;
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 0.034906585f; // 2 degrees
};

Physics2DTuning& GetPhysics2DTuning();
