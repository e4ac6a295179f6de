/*
 * Turns a textual shader description and its GLSL sources into a shader record and writes such
 * records to a serialized file. PackShader first parses the description into subshaders and
 * passes, then registers the keywords, then has glslang check each stage of each variant of a
 * normal pass. ReflectStage parses the text glslang prints, and ApplyReflection maps it to
 * parameters, texture units and vertex channels of one subprogram. Each subprogram also becomes a
 * blob entry, found again by its index, and the finished blob goes into the record. Errors travel
 * up as a false return with a message. The shader keyword and tag registries are shared by all
 * shaders of a run, so main calls InitializeShaderData before packing.
 */
#include "tools/shader-pack/ShaderPack.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>

#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferUtility.h"
#include "utils/RegularFile.h"

namespace
{
// Parameter element types as the device's parameter binding reads them.
enum { kParamFloat = 0, kParamInt = 1, kParamBool = 2 };

struct GlType
{
    // The OpenGL type enum, which glslang prints in hexadecimal in its reflection lines.
    int code;
    int kind; // 0 vector/scalar, 1 matrix, 2 sampler
    int type;
    int dim;  // components, rows, or texture dimension
};
// Types missing here, such as non-square matrices, make ApplyReflection refuse the shader.
// Unsigned integers share kParamInt with signed ones. For samplers the last number uses the same
// numbering as the dimension words of a texture property in PackShader: 2D is 2, 3D is 3, cube is
// 4, 2DArray is 5.
const GlType kGlTypes[] = {
    { 0x1406, 0, kParamFloat, 1 }, { 0x8b50, 0, kParamFloat, 2 }, { 0x8b51, 0, kParamFloat, 3 }, { 0x8b52, 0, kParamFloat, 4 },
    { 0x1404, 0, kParamInt, 1 }, { 0x8b53, 0, kParamInt, 2 }, { 0x8b54, 0, kParamInt, 3 }, { 0x8b55, 0, kParamInt, 4 },
    { 0x1405, 0, kParamInt, 1 }, { 0x8dc6, 0, kParamInt, 2 }, { 0x8dc7, 0, kParamInt, 3 }, { 0x8dc8, 0, kParamInt, 4 },
    { 0x8b56, 0, kParamBool, 1 }, { 0x8b57, 0, kParamBool, 2 }, { 0x8b58, 0, kParamBool, 3 }, { 0x8b59, 0, kParamBool, 4 },
    { 0x8b5a, 1, kParamFloat, 2 }, { 0x8b5b, 1, kParamFloat, 3 }, { 0x8b5c, 1, kParamFloat, 4 },
    { 0x8b5e, 2, 0, 2 }, { 0x8b5f, 2, 0, 3 }, { 0x8b60, 2, 0, 4 }, { 0x8b62, 2, 0, 2 }, { 0x8dc1, 2, 0, 5 }, { 0x8dc4, 2, 0, 5 },
    { 0x8dc5, 2, 0, 4 }, { 0x8dca, 2, 0, 2 }, { 0x8dcb, 2, 0, 3 }, { 0x8dcc, 2, 0, 4 }, { 0x8dcf, 2, 0, 5 }, { 0x8dd2, 2, 0, 2 },
    { 0x8dd3, 2, 0, 3 }, { 0x8dd4, 2, 0, 4 }, { 0x8dd7, 2, 0, 5 },
};

// Null means the type has no row, which ApplyReflection reports as an error.
const GlType* FindGlType(int code)
{
    for (const GlType& t : kGlTypes)
        if (t.code == code)
            return &t;
    return nullptr;
}

// Vertex inputs are named after the channel that feeds them.
const std::pair<const char*, int> kInputChannels[] = { { "in_POSITION0", 0 }, { "in_NORMAL0", 1 }, { "in_COLOR0", 2 }, { "in_TEXCOORD0", 3 },
    { "in_TEXCOORD1", 4 }, { "in_TEXCOORD2", 5 }, { "in_TEXCOORD3", 6 }, { "in_TANGENT0", 7 } };

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, so that one is written by closing, escaping and reopening: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the command through the shell, so callers must pass arguments through Quote. True only for
// a normal exit with status 0; a command ended by a signal counts as failed, and output still
// holds what it printed.
bool RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    // Standard error is merged in, so that the text shown for a failed command holds its messages
    // whichever stream they went to.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return false;
    std::array<char, 4096> buffer;
    size_t n;
    // Reads until the pipe is closed, before pclose waits: a child with more to print than the
    // pipe holds would otherwise never finish.
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A description or a source, refused as a whole when it is not a regular
// file of a size a shader could have.
bool ReadFile(const std::string& path, std::string& out, std::string& error)
{
    // The limit is given twice, as 4 << 20 = 4194304 bytes and as text; change both together.
    std::string reason;
    if (ReadRegularFile(path, 4 << 20, "4 MiB", out, reason))
        return true;
    error = "cannot read " + path + ": " + reason;
    return false;
}

// Splits a line into words; double quotes keep spaces; '#' starts a comment.
std::vector<std::string> Words(const std::string& line)
{
    // For example, the line: tag "Render Type" Opaque # note gives the three words tag, Render
    // Type and Opaque. A blank or comment line gives an empty list, which PackShader skips.
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size())
    {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // Checked only where a word starts, so a#b stays one word.
        if (i >= line.size() || line[i] == '#')
            break;
        std::string w;
        if (line[i] == '"')
        {
            // There is no escape for a double quote within quotes. An empty pair gives an empty
            // word, and without a closing quote the word runs to the end of the line.
            ++i;
            while (i < line.size() && line[i] != '"')
                w += line[i++];
            // Steps over the closing quote. With none, i ends up one past the size, which the loop
            // conditions allow for.
            ++i;
        }
        else
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                w += line[i++];
        words.push_back(w);
    }
    return words;
}

// Clears ok on a miss but never sets it, so the caller must start it as true. The returned 0 can't
// signal a miss by itself, because 0 is also a real value in several tables, such as "off" and
// "keep".
int Lookup(const std::map<std::string, int>& table, const std::string& word, bool& ok)
{
    auto it = table.find(word);
    if (it == table.end())
    {
        ok = false;
        return 0;
    }
    return it->second;
}

// The words in these tables are matched exactly, case included. StateValue also takes plain
// numbers, so "8" and "always" give the same comparison.
const std::map<std::string, int> kCompare = { { "never", 1 }, { "less", 2 }, { "equal", 3 }, { "lequal", 4 }, { "greater", 5 },
    { "notequal", 6 }, { "gequal", 7 }, { "always", 8 } };
const std::map<std::string, int> kCull = { { "off", 0 }, { "front", 1 }, { "back", 2 } };
const std::map<std::string, int> kStencilOp = { { "keep", 0 }, { "zero", 1 }, { "replace", 2 }, { "incrsat", 3 }, { "decrsat", 4 },
    { "invert", 5 }, { "incrwrap", 6 }, { "decrwrap", 7 } };
const std::map<std::string, int> kOnOff = { { "off", 0 }, { "on", 1 } };
const std::map<std::string, int> kBlend = { { "zero", 0 }, { "one", 1 }, { "dstcolor", 2 }, { "srccolor", 3 }, { "oneminusdstcolor", 4 },
    { "srcalpha", 5 }, { "oneminussrccolor", 6 }, { "dstalpha", 7 }, { "oneminusdstalpha", 8 }, { "srcalphasaturate", 9 },
    { "oneminussrcalpha", 10 } };

// A state value: a word from the table, a number, or [property].
bool StateValue(const std::string& word, const std::map<std::string, int>* table, SerializedShaderFloatValue& out)
{
    // "[_Cull]" stores the ID of the name _Cull and leaves the number as it was. The size test
    // keeps "[]" from naming an empty property; it falls through and fails as a number.
    if (word.size() > 2 && word.front() == '[' && word.back() == ']')
    {
        out.name = FastPropertyName::IdOfName(word.substr(1, word.size() - 2).c_str());
        return true;
    }
    bool ok = true;
    // A word missing from the table isn't an error yet, as it may still be a number.
    if (table)
    {
        const int v = Lookup(*table, word, ok);
        if (ok)
        {
            out.val = float(v);
            return true;
        }
    }
    // The whole word must be consumed: "1.5" passes, while "1.5x" stops at the x and fails. The
    // empty word needs its own test, because strtof then leaves end on the terminating zero as if
    // everything had been read.
    char* end = nullptr;
    out.val = std::strtof(word.c_str(), &end);
    return end && *end == 0 && !word.empty();
}

// One pass as collected from the description. Parsing only fills it in; sources are read and
// variants compiled after the whole description has been accepted.
struct PassSource
{
    SerializedPass pass;
    // One keyword list for each variant line. An empty list is a valid variant, the program
    // without keywords.
    std::vector<std::vector<std::string>> variants;
    // The description line of the variant at the same index, for error messages.
    std::vector<int> variantLines;
    std::string vertex, fragment;
    // Where the pass began; errors found while compiling it are reported at this line.
    int line = 0;
    // A grab pass has no sources or variants and goes into the subshader without being compiled.
    bool grab = false;
};

std::string Folder(const std::string& path)
{
    // The slash is kept so that a file name can be appended directly: "a/b.txt" gives "a/". A bare
    // file name gives an empty folder, so its sources are looked up from the working directory.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A source named in a description: relative to the description's folder, or absolute.
std::string SourcePath(const std::string& descriptionPath, const std::string& source)
{
    return !source.empty() && source[0] == '/' ? source : Folder(descriptionPath) + source;
}

// The source glslang checked, with the variant's keywords defined after #version.
std::string VariantSource(const std::string& source, const std::vector<std::string>& keywords)
{
    // GLSL wants #version ahead of the other directives, so the defines can't simply go first. The
    // value 1 matches the -DNAME=1 that ReflectStage passes, so both see the same variant.
    std::string defines;
    for (const std::string& k : keywords)
        defines += "#define " + k + " 1\n";
    // The text CombinedSource hands in starts with a version line ending in a newline, so for it
    // the defines land on the second line.
    const size_t versionEnd = source.compare(0, 8, "#version") == 0 ? source.find('\n') : std::string::npos;
    if (versionEnd == std::string::npos)
        return defines + source;
    return source.substr(0, versionEnd + 1) + defines + source.substr(versionEnd + 1);
}
// The text after a leading "#version" line.
std::string WithoutVersion(const std::string& source)
{
    // CombinedSource writes one version line for both stages, and a second one inside an #ifdef
    // block would be misplaced. Only a directive at the very first byte is recognised.
    if (source.compare(0, 8, "#version") != 0)
        return source;
    const size_t end = source.find('\n');
    return end == std::string::npos ? std::string() : source.substr(end + 1);
}

// The one program text the device compiles for both stages: the vertex and
// fragment sources in their "#ifdef VERTEX" and "#ifdef FRAGMENT" blocks
// after the version and the variant's keywords.
std::string CombinedSource(const std::string& vertex, const std::string& fragment, const std::vector<std::string>& keywords)
{
    // With the keyword INSTANCING_ON the text begins with the version line, then "#define
    // INSTANCING_ON 1", then the vertex block. The newline before each #endif matters when a
    // source doesn't end in one: the directive would otherwise join the source's last line.
    return VariantSource("#version 300 es\n#ifdef VERTEX\n" + WithoutVersion(vertex) + "\n#endif\n#ifdef FRAGMENT\n" +
            WithoutVersion(fragment) + "\n#endif\n",
        keywords);
}
} // namespace

// Reflection is read from the tool's printed text, so the section titles and the line format
// matched below must agree with what the chosen glslang prints.
bool ReflectStage(const ShaderPackOptions& options, const std::string& sourcePath, const std::string& stage, const std::vector<std::string>& keywords,
    StageReflection& out, std::string& error)
{
    // -l links the stage, which -q needs to print the reflection. -S names the stage outright, so
    // the source's file extension doesn't matter.
    std::string command = Quote(options.glslang) + " -l -q -S " + stage;
    for (const std::string& k : keywords)
    {
        std::string define = "-D";
        define += k;
        define += "=1";
        command += " ";
        command += Quote(define);
    }
    command += " ";
    command += Quote(sourcePath);
    std::string output;
    if (!RunCommand(command, output))
    {
        // For keywords A and B the message starts with "path (variant A B):", followed by the text
        // glslang printed.
        error = sourcePath + (keywords.empty() ? std::string() : " (variant");
        for (const std::string& k : keywords)
            error += " " + k;
        error += keywords.empty() ? ":\n" : "):\n";
        error += output;
        return false;
    }
    // Reset only once the command has succeeded; after a failed run, out keeps its former content.
    out = StageReflection();
    std::istringstream lines(output);
    std::string line, section;
    while (std::getline(lines, line))
    {
        // A title such as "Uniform reflection:" applies to the entries after it until the next
        // title. Entries under titles not handled below are dropped.
        if (!line.empty() && line.back() == ':' && line.find(' ') != std::string::npos && line.find("reflection") != std::string::npos)
        {
            section = line;
            continue;
        }
        // An entry looks like "_Color: offset 16, type 8b52, size 1, index 0, binding -1". Lines
        // without this marker are not entries.
        const size_t colon = line.find(": offset ");
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        // Arrays are known by their bare name: "_Lights[0]" becomes "_Lights", and the element
        // count comes from the size field.
        const size_t bracket = name.find('[');
        if (bracket != std::string::npos)
            name.resize(bracket);
        int offset = -1, size = 1, index = -1, binding = -1;
        unsigned type = 0;
        // All five fields must be read, or the line is skipped. The type is printed in hexadecimal
        // without a prefix, hence %x into an unsigned.
        if (std::sscanf(line.c_str() + colon, ": offset %d, type %x, size %d, index %d, binding %d", &offset, &type, &size, &index, &binding) < 5)
            continue;
        // The same fields mean different things by section: size is an element count for a uniform
        // but a byte size for a block. A uniform's index is kept as its block only when it has an
        // offset; one outside any block gets -1. Inputs need only their name.
        if (section == "Uniform reflection:")
            out.uniforms.push_back(StageReflection::Uniform{ name, int(type), size, offset, offset >= 0 ? index : -1 });
        else if (section == "Uniform block reflection:")
            out.blocks.push_back(StageReflection::Block{ name, size, binding });
        else if (section == "Pipeline input reflection:")
            out.inputs.push_back(name);
    }
    return true;
}

// Expects a fresh subprogram, because block numbers from the reflection index its constant buffers
// directly. On failure sp is left partly filled, and PackShader discards it.
bool ApplyReflection(const StageReflection& r, bool vertexStage, SerializedSubProgram& sp, std::string& error)
{
    // Blocks come first, since the uniforms below are filed into the buffers made here.
    for (size_t b = 0; b < r.blocks.size(); ++b)
    {
        sp.AddConstantBuffer(r.blocks[b].name.c_str(), r.blocks[b].size);
        // A block without an explicit binding takes its position in the list, so the second such
        // block gets 1.
        sp.AddConstantBufferBinding(r.blocks[b].name.c_str(), r.blocks[b].binding >= 0 ? r.blocks[b].binding : int(b));
    }
    // Two separate counters, both following the order in which glslang lists the uniforms. A
    // sampler uses up a texture unit but no location.
    int location = 0, textureUnit = 0;
    for (const StageReflection::Uniform& u : r.uniforms)
    {
        const GlType* t = FindGlType(u.glType);
        if (!t)
        {
            error = "uniform " + u.name + " has a type the packer does not know";
            return false;
        }
        if (t->kind == 2)
        {
            sp.AddTextureParam(u.name.c_str(), textureUnit, textureUnit, t->dim);
            ++textureUnit;
            continue;
        }
        // A loose vec4, a block member at offset 16, a sampler and a loose mat4, in that order,
        // get index 0, index 16, texture unit 0 and index 1. Block members leave the location
        // counter alone.
        const bool inBlock = u.block >= 0 && size_t(u.block) < sp.m_ConstantBuffers.size();
        const int index = inBlock ? u.offset : location++;
        // Zero marks a plain value: a reported size of 1 is stored as 0, a size of 4 as 4.
        const int arraySize = u.arraySize > 1 ? u.arraySize : 0;
        // Block members go to their block, the rest to the program's own lists.
        RecordList<VectorParameter>& vectors = inBlock ? sp.m_ConstantBuffers[u.block].m_VectorParams : sp.m_VectorParams;
        RecordList<MatrixParameter>& matrices = inBlock ? sp.m_ConstantBuffers[u.block].m_MatrixParams : sp.m_MatrixParams;
        if (t->kind == 1)
        {
            MatrixParameter m;
            m.m_Name = u.name.c_str();
            m.m_Index = index;
            m.m_ArraySize = arraySize;
            m.m_Type = t->type;
            m.m_RowCount = t->dim;
            matrices.push_back(m);
        }
        else
        {
            VectorParameter v;
            v.m_Name = u.name.c_str();
            v.m_Index = index;
            v.m_ArraySize = arraySize;
            v.m_Type = t->type;
            v.m_Dim = t->dim;
            vectors.push_back(v);
        }
    }
    // Only the vertex stage is fed from mesh channels. A fragment stage's inputs come from the
    // vertex stage and are not checked here.
    if (vertexStage)
        for (const std::string& input : r.inputs)
        {
            if (input.compare(0, 3, "gl_") == 0)
                continue; // built-in inputs (gl_InstanceID, gl_VertexID) come from no channel
            int channel = -1;
            for (const auto& [name, c] : kInputChannels)
                if (input == name)
                    channel = c;
            if (channel < 0)
            {
                error = "vertex input " + input + " names no vertex channel (in_POSITION0, in_NORMAL0, in_COLOR0, in_TEXCOORD0 to 3, in_TANGENT0)";
                return false;
            }
            // The second number follows from the channel: in_TEXCOORD0 is channel 3 and is added
            // as 3 and 15.
            sp.m_Channels.Add(channel, 12 + channel);
        }
    return true;
}

bool PackShader(const std::string& descriptionPath, const ShaderPackOptions& options, ShaderRecord& out, std::string& error)
{
    std::string text;
    if (!ReadFile(descriptionPath, text, error))
        return false;
    // Emptied only after the description could be read. A later error leaves it partly filled, so
    // a caller must not use it after false.
    out = ShaderRecord();
    SerializedShader& shader = out.m_ParsedForm;
    // Grows in step with shader.m_SubShaders, so passes[si] holds the passes of m_SubShaders[si].
    // The compile loop relies on the two indices agreeing.
    std::vector<std::vector<PassSource>> passes; // per subshader
    std::istringstream lines(text);
    std::string line;
    int lineNumber = 0;
    // Captures lineNumber by reference. The later loops set it back to the line of a pass or
    // variant before failing, so the message points there and not at the end of the description.
    auto fail = [&](const std::string& message) {
        error = descriptionPath + ":" + std::to_string(lineNumber) + ": " + message;
        return false;
    };
    while (std::getline(lines, line))
    {
        ++lineNumber;
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        const std::string& key = w[0];
        const size_t n = w.size();
        // Both pointers are fetched anew for each line, because adding a subshader or pass may
        // move the elements. A new subshader has no pass yet, so pass is null and lod and tag
        // lines apply to the subshader until its first pass begins.
        SerializedSubShader* sub = shader.m_SubShaders.empty() ? nullptr : &shader.m_SubShaders.back();
        PassSource* pass = passes.empty() || passes.back().empty() ? nullptr : &passes.back().back();
        // A known key with the wrong number of words matches no branch and falls through to the
        // errors further down, so these tests check both key and count.
        if (key == "shader" && n == 2)
            shader.m_Name = w[1].c_str(), out.m_Name = w[1].c_str();
        else if (key == "fallback" && n == 2)
            shader.m_FallbackName = w[1].c_str();
        else if (key == "property" && n >= 4)
        {
            // The order is name, type, description, defaults, extras. In: property _Color color
            // "Tint" 1 0.5 0 1 gamma, the defaults are words 4 to 7 and next becomes 8, where
            // gamma is found.
            SerializedProperty p;
            p.m_Name = w[1].c_str();
            p.m_Description = w[3].c_str();
            static const std::map<std::string, int> kTypes = { { "color", kPropColor }, { "vector", kPropVector }, { "float", kPropFloat },
                { "range", kPropRange }, { "texture", kPropTexture } };
            bool ok = true;
            p.m_Type = Lookup(kTypes, w[2], ok);
            if (!ok)
                return fail("unknown property type " + w[2]);
            size_t next = 4;
            if (p.m_Type == kPropTexture)
            {
                static const std::map<std::string, int> kDims = { { "any", 1 }, { "2D", 2 }, { "3D", 3 }, { "cube", 4 }, { "2DArray", 5 },
                    { "cubeArray", 6 } };
                // The fourth and fifth words after the key are the default texture's name and its
                // dimension, for example white 2D; extras start at word 6.
                if (n < 6)
                    return fail("a texture property needs a default texture and a dimension");
                p.m_DefTexture.m_DefaultName = w[4].c_str();
                p.m_DefTexture.m_TexDim = Lookup(kDims, w[5], ok);
                if (!ok)
                    return fail("unknown texture dimension " + w[5]);
                next = 6;
            }
            else
            {
                const size_t count = p.m_Type == kPropColor || p.m_Type == kPropVector ? 4 : 1;
                if (n < 4 + count)
                    return fail("property " + w[1] + " needs " + std::to_string(count) + " default values");
                for (size_t i = 0; i < count; ++i)
                {
                    // A default must be a plain number. [property] is accepted by StateValue but
                    // sets the name, and is refused here.
                    SerializedShaderFloatValue v;
                    if (!StateValue(w[4 + i], nullptr, v) || v.name != -1)
                        return fail("bad default value " + w[4 + i]);
                    p.m_DefValue[i] = v.val;
                }
                next = 4 + count;
            }
            // "gamma" sets a flag; other trailing words are kept as attributes in the order
            // written.
            for (; next < n; ++next)
            {
                if (w[next] == "gamma")
                    p.m_Flags |= kPropFlagGamma;
                else
                    p.m_Attributes.push_back(w[next].c_str());
            }
            shader.m_PropInfo.m_Props.push_back(p);
        }
        else if (key == "subshader" && n == 1)
        {
            // Both lists must be extended together to keep their indices aligned.
            shader.m_SubShaders.emplace_back();
            passes.emplace_back();
        }
        else if (key == "pass" && n == 1 && sub)
        {
            passes.back().emplace_back();
            passes.back().back().line = lineNumber;
        }
        else if (key == "grabpass" && n <= 2 && sub)
        {
            // Copies what the camera drew so far into a texture (the default
            // name, or the one given) for the passes after it to sample.
            passes.back().emplace_back();
            PassSource& grab = passes.back().back();
            grab.line = lineNumber;
            grab.grab = true;
            grab.pass.m_Type = kSerializedPassGrab;
            if (n == 2)
                grab.pass.m_TextureName = w[1].c_str();
        }
        else if (key == "lod" && n == 2 && sub && !pass)
            sub->m_LOD = std::atoi(w[1].c_str());
        else if (key == "tag" && n == 3 && sub)
            (pass ? (pass->grab ? pass->pass.m_Tags : pass->pass.m_State.m_Tags) : sub->m_Tags).tags[GetShaderTagID(w[1].c_str())] =
                GetShaderTagID(w[2].c_str());
        else if (!pass)
            return fail("unexpected '" + key + "' (outside a pass, or wrong number of words)");
        else if (pass->grab)
            return fail("a grab pass takes no '" + key + "' line");
        else if (key == "name" && n == 2)
            pass->pass.m_State.m_Name = w[1].c_str();
        else if (key == "variant")
        {
            // A line with only the key adds the variant without keywords. It has to be written out
            // when a pass lists other variants, since it is added by itself only for a pass with
            // no variant line.
            pass->variants.emplace_back(w.begin() + 1, w.end());
            pass->variantLines.push_back(lineNumber);
        }
        else if (key == "vertex" && n == 2)
            pass->vertex = SourcePath(descriptionPath, w[1]);
        else if (key == "fragment" && n == 2)
            pass->fragment = SourcePath(descriptionPath, w[1]);
        else
        {
            // What remains is render state. A blend line gives the same two factors to colour and
            // alpha: srcalpha oneminussrcalpha stores 5 and 10 in both pairs.
            SerializedShaderState& s = pass->pass.m_State;
            bool ok = false;
            if (key == "cull" && n == 2)
                ok = StateValue(w[1], &kCull, s.culling);
            else if (key == "ztest" && n == 2)
                ok = StateValue(w[1], &kCompare, s.zTest);
            else if (key == "zwrite" && n == 2)
                ok = StateValue(w[1], &kOnOff, s.zWrite);
            else if (key == "blend" && n == 3)
                ok = StateValue(w[1], &kBlend, s.rtBlend[0].srcBlend) && StateValue(w[2], &kBlend, s.rtBlend[0].destBlend) &&
                    StateValue(w[1], &kBlend, s.rtBlend[0].srcBlendAlpha) && StateValue(w[2], &kBlend, s.rtBlend[0].destBlendAlpha);
            else if (key == "colormask" && n == 2)
                ok = StateValue(w[1], nullptr, s.rtBlend[0].colMask);
            else if (key == "stencil" && (n == 4 || n == 6))
            {
                // The words are reference, comparison and the operation on pass, then optionally
                // the read and write masks. For example, stencil 1 always replace stores 1, 8 and
                // 2.
                ok = StateValue(w[1], nullptr, s.stencilRef) && StateValue(w[2], &kCompare, s.stencilOp.comp) &&
                    StateValue(w[3], &kStencilOp, s.stencilOp.pass);
                // Without masks the whole byte is read and written.
                s.stencilReadMask = ConstantValue(255);
                s.stencilWriteMask = ConstantValue(255);
                if (n == 6)
                    ok = ok && StateValue(w[4], nullptr, s.stencilReadMask) && StateValue(w[5], nullptr, s.stencilWriteMask);
            }
            else
                return fail("unknown line '" + key + "'");
            if (!ok)
                return fail("bad value for " + key);
        }
    }
    if (shader.m_Name.empty())
        return fail("no shader name");

    // Every keyword is registered before any variant is compiled: a description
    // past the registry's limit is refused at once, not after minutes of glslang.
    for (const std::vector<PassSource>& subshader : passes)
        for (const PassSource& ps : subshader)
            for (size_t v = 0; v < ps.variants.size(); ++v)
                for (const std::string& k : ps.variants[v])
                    if (ShaderKeywordRegistry::GetIndex(k.c_str()) == kNoShaderKeyword)
                    {
                        // The variant's index is valid here because the unnamed default variant,
                        // which has no line of its own, is only added in the next loop.
                        lineNumber = ps.variantLines[v];
                        return fail("too many shader keywords at " + k);
                    }

    // One entry for each stage of each variant, over all passes and subshaders of the shader;
    // m_BlobIndex counts through this one list.
    std::vector<std::vector<uint8_t>> entries;
    for (size_t si = 0; si < passes.size(); ++si)
        for (PassSource& ps : passes[si])
        {
            lineNumber = ps.line;
            if (ps.grab)
            {
                // Kept in its place among the other passes, since the passes after it are the ones
                // that sample the grabbed texture.
                shader.m_SubShaders[si].m_Passes.push_back(std::move(ps.pass));
                continue;
            }
            if (ps.vertex.empty() || ps.fragment.empty())
                return fail("a pass needs a vertex and a fragment source");
            // One variant without keywords, so that the loops below run once for a pass that names
            // none.
            if (ps.variants.empty())
                ps.variants.emplace_back();
            ps.pass.m_Type = kSerializedPassNormal;
            // A pass with an instanced variant may draw many objects at once.
            for (const std::vector<std::string>& keywords : ps.variants)
                if (std::find(keywords.begin(), keywords.end(), "INSTANCING_ON") != keywords.end())
                    ps.pass.m_HasInstancingVariant = true;
            // The bits are the stage numbers used below, 1 for vertex and 2 for fragment, giving
            // the mask 6. The same numbers index m_Programs.
            ps.pass.m_ProgramMask = (1u << 1) | (1u << 2);
            const std::pair<int, const std::string*> stages[] = { { 1, &ps.vertex }, { 2, &ps.fragment } };
            std::string sources[2];
            // Both texts are read before glslang runs on either, because the vertex stage's
            // program already contains the fragment source. glslang itself is given the path, not
            // this text.
            for (int i = 0; i < 2; ++i)
                if (std::string reason; !ReadFile(*stages[i].second, sources[i], reason))
                    return fail(reason);
            for (const auto& [stage, path] : stages)
            {
                // All variants of the vertex stage come before those of the fragment stage: the
                // first pass with two variants fills entries 0 and 1, then 2 and 3.
                for (const std::vector<std::string>& keywords : ps.variants)
                {
                    StageReflection reflection;
                    // The message already names the source and the variant, so it is passed on
                    // without the description's line.
                    if (!ReflectStage(options, *path, stage == 1 ? "vert" : "frag", keywords, reflection, error))
                        return false;
                    SerializedSubProgram sp;
                    sp.m_GpuProgramType = kGpuProgramGLES3;
                    if (!ApplyReflection(reflection, stage == 1, sp, error))
                    {
                        error = *path + ": " + error;
                        return false;
                    }
                    std::vector<core::string> names;
                    for (const std::string& k : keywords)
                    {
                        // The index was already assigned by the registration loop above, so this
                        // lookup finds a keyword known to fit.
                        sp.m_KeywordSet.Enable(ShaderKeywordRegistry::GetIndex(k.c_str()));
                        names.push_back(k.c_str());
                    }
                    // The vertex stage carries the whole program; the fragment
                    // stage's text is part of it.
                    if (stage == 1)
                    {
                        const std::string code = CombinedSource(sources[0], sources[1], keywords);
                        sp.m_ProgramCode.assign(code.begin(), code.end());
                    }
                    // Taken before the entry is added, so the current size is the new entry's
                    // index.
                    sp.m_BlobIndex = uint32_t(entries.size());
                    entries.emplace_back();
                    // Must come before sp is moved into the pass on the next line.
                    WriteBlobEntry(sp, names, entries.back());
                    ps.pass.m_Programs[stage].m_SubPrograms.push_back(std::move(sp));
                }
            }
            shader.m_SubShaders[si].m_Passes.push_back(std::move(ps.pass));
        }
    // Built once at the end, because the stored indices refer to the complete list of entries.
    std::vector<uint8_t> blob;
    BuildShaderBlob(entries, blob);
    if (!AddShaderBlobPlatform(out.m_Platforms, kShaderCompPlatformGLES3Plus, blob))
        return fail("the programs could not be compressed");
    out.m_ProgramBlob.assign(blob.begin(), blob.end());
    out.m_ShaderIsBaked = true;
    out.m_WritePrograms = true;
    return true;
}

bool WriteShaderFile(ShaderRecord& record, const std::string& outputPath, std::string& error)
{
    // A lone shader gets local ID 1, the same ID main uses for a single description.
    std::vector<std::pair<int64_t, ShaderRecord*>> one = { { 1, &record } };
    return WriteShaderFile(one, outputPath, error);
}

bool WriteShaderFile(const std::vector<std::pair<int64_t, ShaderRecord*>>& records, const std::string& outputPath, std::string& error)
{
    SerializedFileWriter writer;
    TypeTree tree(kMemTypeTree);
    {
        // The type tree describes the layout and not the values, so an empty record is enough, and
        // one type serves all the records.
        ShaderRecord empty;
        GenerateTypeTreeOf(empty, tree, 0);
    }
    const int type = writer.AddType(kShaderClassID, &tree);
    for (const auto& [localID, record] : records)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // The first record that fails ends the work before the output path has been touched.
        if (!WriteValueToBytes(*record, bytes, writer.GetObjectTransferFlags()) || !writer.AddObject(localID, type, bytes))
        {
            error = "cannot write " + outputPath;
            return false;
        }
    }
    // Written whole beside the output and then put in its place: a failed write leaves the old file.
    dynamic_array<uint8_t> file(kMemTempAlloc);
    // Stands as the reason when WriteToBytes fails; ReplaceRegularFile is handed the string for a
    // reason of its own.
    std::string why = "the shaders do not make a file";
    if (!writer.WriteToBytes(file) || !ReplaceRegularFile(outputPath, file.data(), file.size(), why))
    {
        error = "cannot write " + outputPath + ": " + why;
        return false;
    }
    return true;
}
