#pragma once

class Material;
class Shader;

// The shader of a built-in shader setting, or null when the setting is off
// or its shader is missing or unsupported.
Shader* GetBuiltinLoopShader(int builtinType);
// Its material (made once per shader and kept), or null as above or when the
// active subshader has fewer passes than asked.
Material* GetBuiltinLoopMaterial(int builtinType, int minimumPasses);
// A material of a named built-in shader, made once; null while the shader is missing.
Material* GetNamedLoopMaterial(const char* shaderName);
// Forgets the kept materials (shutdown and tests).
void ForgetBuiltinLoopMaterials();
