#pragma once

// Once the stand-ins of the animation classes; every one is built now, and the
// files that include this header get the Animator and the motion base from it.

#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/BaseClasses/Behaviour.h"
