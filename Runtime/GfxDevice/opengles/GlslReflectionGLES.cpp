/*
 * Reads the active resources of a linked program back from GL and declares them in a parameter
 * layout. Uniform blocks come first, then one pass over the active uniforms sorts them by GL type
 * into values, samplers and images, and storage blocks follow where compute is supported. The
 * small helpers turn GL enums into the shape and dimension codes that the declare calls take. The
 * pass also changes the program, since it sets uniform block bindings and sampler units, so it has
 * to run after linking.
 */
#include "Runtime/GfxDevice/opengles/GlslGpuProgramGLES.h"

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr GLsizei kNameLength = 1024;

// compare() clamps the range to the string's length, so a name shorter than the prefix simply
// compares unequal.
bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, std::strlen(prefix), prefix) == 0; }
bool EndsWith(const std::string& s, const char* suffix)
{
    const size_t n = std::strlen(suffix);
    // The size test must come first: with a suffix longer than the string, s.size() - n would wrap
    // around and compare() would throw.
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// Columns (for vectors) or columns and rows (for matrices) of a GL type; type
// code 0 float, 1 int, 2 bool, 5 unsigned; -1 when not a value type.
struct ValueShape
{
    // rows stays 0 for scalars and vectors, which is how ReflectGlslProgram tells them from
    // matrices. GLSL names a matrix columns first, so GL_FLOAT_MAT2x3 is { 0, 2, 3 }.
    int type, columns, rows;
};

ValueShape ShapeOf(GLenum t)
{
    switch (t)
    {
    case GL_FLOAT: return { 0, 1, 0 };
    case GL_FLOAT_VEC2: return { 0, 2, 0 };
    case GL_FLOAT_VEC3: return { 0, 3, 0 };
    case GL_FLOAT_VEC4: return { 0, 4, 0 };
    case GL_INT: return { 1, 1, 0 };
    case GL_INT_VEC2: return { 1, 2, 0 };
    case GL_INT_VEC3: return { 1, 3, 0 };
    case GL_INT_VEC4: return { 1, 4, 0 };
    case GL_BOOL: return { 2, 1, 0 };
    case GL_BOOL_VEC2: return { 2, 2, 0 };
    case GL_BOOL_VEC3: return { 2, 3, 0 };
    case GL_BOOL_VEC4: return { 2, 4, 0 };
    case GL_UNSIGNED_INT: return { 5, 1, 0 };
    case GL_UNSIGNED_INT_VEC2: return { 5, 2, 0 };
    case GL_UNSIGNED_INT_VEC3: return { 5, 3, 0 };
    case GL_UNSIGNED_INT_VEC4: return { 5, 4, 0 };
    case GL_FLOAT_MAT2: return { 0, 2, 2 };
    case GL_FLOAT_MAT3: return { 0, 3, 3 };
    case GL_FLOAT_MAT4: return { 0, 4, 4 };
    case GL_FLOAT_MAT2x3: return { 0, 2, 3 };
    case GL_FLOAT_MAT2x4: return { 0, 2, 4 };
    case GL_FLOAT_MAT3x2: return { 0, 3, 2 };
    case GL_FLOAT_MAT3x4: return { 0, 3, 4 };
    case GL_FLOAT_MAT4x2: return { 0, 4, 2 };
    case GL_FLOAT_MAT4x3: return { 0, 4, 3 };
    default: return { -1, 0, 0 };
    }
}

// Both arguments must lie in 2..4, because they index the table without a check; the caller tests
// the digits first. MatrixType(3, 4) reads types[1][2], which is GL_FLOAT_MAT3x4.
GLenum MatrixType(int columns, int rows)
{
    static const GLenum types[3][3] = { { GL_FLOAT_MAT2, GL_FLOAT_MAT2x3, GL_FLOAT_MAT2x4 },
        { GL_FLOAT_MAT3x2, GL_FLOAT_MAT3, GL_FLOAT_MAT3x4 }, { GL_FLOAT_MAT4x2, GL_FLOAT_MAT4x3, GL_FLOAT_MAT4 } };
    return types[columns - 2][rows - 2];
}

// Texture dimension of a sampler type (7 buffer); 0 when not a sampler.
int SamplerDimension(GLenum t)
{
    switch (t)
    {
    case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: case GL_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_SAMPLER_2D_MULTISAMPLE: return 2;
    case GL_SAMPLER_3D: case GL_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_3D: return 3;
    case GL_SAMPLER_CUBE: case GL_SAMPLER_CUBE_SHADOW: case GL_INT_SAMPLER_CUBE: case GL_UNSIGNED_INT_SAMPLER_CUBE: return 4;
    case GL_SAMPLER_2D_ARRAY: case GL_SAMPLER_2D_ARRAY_SHADOW: case GL_INT_SAMPLER_2D_ARRAY:
    case GL_UNSIGNED_INT_SAMPLER_2D_ARRAY: return 5;
    case GL_SAMPLER_CUBE_MAP_ARRAY: case GL_SAMPLER_CUBE_MAP_ARRAY_SHADOW: return 6;
    case GL_SAMPLER_BUFFER: case GL_INT_SAMPLER_BUFFER: case GL_UNSIGNED_INT_SAMPLER_BUFFER: return 7;
    default: return 0;
    }
}

bool IsBufferImage(GLenum t) { return t == GL_IMAGE_BUFFER || t == GL_INT_IMAGE_BUFFER || t == GL_UNSIGNED_INT_IMAGE_BUFFER; }
bool IsImage(GLenum t)
{
    switch (t)
    {
    case GL_IMAGE_2D: case GL_IMAGE_3D: case GL_IMAGE_CUBE: case GL_IMAGE_2D_ARRAY: case GL_INT_IMAGE_2D: case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE: case GL_INT_IMAGE_2D_ARRAY: case GL_UNSIGNED_INT_IMAGE_2D: case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE: case GL_UNSIGNED_INT_IMAGE_2D_ARRAY: return true;
    default: return IsBufferImage(t);
    }
}
} // namespace

void ReflectGlslProgram(GLWrapperGLES& api, GLuint program, GpuProgramParamLayout& layout, std::vector<int32_t>* names)
{
    auto& gl = api.gl;
    const GraphicsCapsGLES& caps = api.Caps();
    char buffer[kNameLength];

    if (caps.hasUniformBuffers)
    {
        GLint blocks = 0;
        gl.glGetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
        layout.constantBuffers.clear();
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            gl.glGetActiveUniformBlockName(program, GLuint(i), kNameLength, &length, buffer);
            GLint size = 0;
            gl.glGetActiveUniformBlockiv(program, GLuint(i), GL_UNIFORM_BLOCK_DATA_SIZE, &size);
            const std::string name(buffer, size_t(std::max(length, 0)));
            // The kind depends on the block name alone: one exact name and one prefix mark
            // instancing data, and any other block holds ordinary properties.
            const int kind = name == "VororDrawCallInfo" || StartsWith(name, "VororInstancing") ? kConstantBufferInstancing
                                                                                                : kConstantBufferProperties;
            DeclareConstantBuffer(layout, name.c_str(), size, i, kind);
            // The block index doubles as the binding point, and the same i was declared in the
            // layout, so a buffer bound at the declared slot reaches this block.
            gl.glUniformBlockBinding(program, GLuint(i), GLuint(i));
        }
    }

    GLint uniforms = 0;
    gl.glGetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    int unit = 0;
    for (GLint u = 0; u < uniforms; ++u)
    {
        GLsizei length = 0;
        GLint arraySize = 0;
        GLenum type = 0;
        gl.glGetActiveUniform(program, GLuint(u), kNameLength, &length, &arraySize, &type, buffer);
        std::string name(buffer, size_t(std::max(length, 0)));
        if (StartsWith(name, "gl_"))
            continue;
        GLint location = gl.glGetUniformLocation(program, name.c_str());
        GLint block = -1;
        // A uniform inside a block has no location. Its byte offset in the block then takes the
        // place of the location, and block holds the block's index; for loose uniforms block stays
        // -1.
        if (location == -1 && caps.hasUniformBuffers)
        {
            const GLuint index = GLuint(u);
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_OFFSET, &location);
            gl.glGetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &block);
        }
        uint8_t matrixFlags = kProgramValueMatrix;
        // A matrix can arrive as an array of vectors named "hlslcc_mtx<a>x<b>" plus the real name.
        // The prefix is 13 characters long with the digits at 10 and 12, hence the length test
        // before they are read.
        if (StartsWith(name, "hlslcc_mtx") && name.size() >= 13)
        {
            const int a = name[10] - '0', b = name[12] - '0';
            if (a >= 2 && a <= 4 && b >= 2 && b <= 4)
            {
                type = MatrixType(b, a);
                // GL counted vectors, b of them per matrix. "hlslcc_mtx4x4Foo[0]" with size 4
                // becomes one matrix "Foo", while size 12 gives 3 matrices and keeps its "[0]" for
                // the array branch below.
                arraySize /= b;
                name.erase(0, 13);
                if (name.size() > 3 && arraySize == 1 && EndsWith(name, "[0]"))
                    name.resize(name.size() - 3);
                // The extra flag records that the matrix is stored as an array of vectors rather
                // than as a GLSL matrix.
                matrixFlags = kProgramValueMatrix | kProgramValueRowArray;
            }
        }
        // GL reports an array under the name of its first element. An array of one element keeps
        // arraySize 1, whereas a plain uniform gets 0 below, so the layout can tell the two apart.
        if (EndsWith(name, "[0]") || arraySize > 1)
        {
            if (!EndsWith(name, "[0]"))
            {
                LogFormat(kLogModeError, __LINE__, "GLSL: unsupported array parameter '%s'", name.c_str());
                continue;
            }
            name.resize(name.size() - 3);
        }
        else
        {
            arraySize = 0;
            // The 11-character prefix is dropped so that the parameter is declared under the name
            // that follows it.
            if (StartsWith(name, "hlslcc_zcmp"))
                name.erase(0, 11);
        }
        const ValueShape shape = ShapeOf(type);
        if (shape.type >= 0 && shape.rows == 0)
            DeclareVectorValue(layout, name.c_str(), location, arraySize, shape.type, shape.columns, block, names);
        else if (shape.type >= 0)
            DeclareMatrixValue(layout, name.c_str(), location, arraySize, 0, shape.rows, shape.columns, block, matrixFlags, names);
        else if (const int dimension = SamplerDimension(type))
        {
            // glUniform1i writes to the program in use, so this one has to be bound before its
            // sampler gets a unit.
            api.BindProgram(program);
            gl.glUniform1i(location, unit);
            // Bit 31 marks a buffer that is read through a texture unit: unit 3 is declared as
            // 0x80000003. Storage blocks further down pass their plain binding.
            if (dimension == 7)
                DeclareBuffer(layout, name.c_str(), int(uint32_t(unit) | 0x80000000u), names, -1, -1);
            else
                DeclareTexture(layout, name.c_str(), unit, -1, dimension, names);
            // Only samplers advance the counter, so units are handed out without gaps in the order
            // GL lists the uniforms.
            ++unit;
        }
        else if (IsImage(type))
        {
            GLint imageUnit = 0;
            // An image's unit is read back from the program instead of being assigned here.
            // glGetUniformiv takes the program as an argument, so no bind is needed.
            gl.glGetUniformiv(program, location, &imageUnit);
            // Bit 30 marks a buffer image; the entry is then stored as a pair of property id and
            // unit.
            if (IsBufferImage(type))
                imageUnit |= 1 << 30;
            layout.imageParams.push_back(GetPropertyNameID(name.c_str()));
            layout.imageParams.push_back(imageUnit);
        }
    }

    // The entry point is tested as well as the capability, because the interface queries are
    // called through a pointer.
    if (caps.hasComputeShaders && gl.glGetProgramInterfaceiv)
    {
        GLint blocks = 0;
        gl.glGetProgramInterfaceiv(program, GL_SHADER_STORAGE_BLOCK, GL_ACTIVE_RESOURCES, &blocks);
        for (GLint i = 0; i < blocks; ++i)
        {
            GLsizei length = 0;
            gl.glGetProgramResourceName(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), kNameLength, &length, buffer);
            const GLenum property = GL_BUFFER_BINDING;
            GLint binding = 0;
            gl.glGetProgramResourceiv(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr, &binding);
            DeclareBuffer(layout, std::string(buffer, size_t(std::max(length, 0))).c_str(), binding, names, -1, -1);
        }
    }
    // Runs last, once blocks, uniforms and storage buffers have all been declared.
    CompleteLayout(layout);
}
