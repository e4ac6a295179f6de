#include "Runtime/BaseClasses/ClassStandIns.h"

#include "Runtime/BaseClasses/Transform.h"
