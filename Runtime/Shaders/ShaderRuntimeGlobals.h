#pragma once

#include "Runtime/ShaderNames/FastPropertyName.h"

// Names of the built-in constant buffers and their companions; user ids,
// handed out in this order when the start-up queue is replayed.
extern FastPropertyName kSLPropStereoGlobals;
extern FastPropertyName kSLPropStereoGlobalsLeftRight;
extern FastPropertyName kSLPropStereoEyeIndex;
extern FastPropertyName kSLPropEyeIndexLeft;
extern FastPropertyName kSLPropEyeIndexRight;
extern FastPropertyName kSLPropStereoEyeIndices;
extern FastPropertyName kSLPropStereoEyeIndicesLeftRight;
extern FastPropertyName kSLPropDrawCallInfo;
