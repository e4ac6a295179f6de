#pragma once
#include "Runtime/Dynamics/PhysicsInterface.h"
