/*
 * Sends one compressed level to the decoder of its family and words the console warning for
 * formats the device lacks. DecompressImage tests all its input once, up front, because the PVRTC
 * and ETC decoders are not told the source size. PVRTC and ASTC then return their own result, and
 * what is left is ETC, which reports success once its decoder has run.
 */
#include "Runtime/Textures/Decompression/TextureDecompression.h"

#include "Runtime/Image/ETCDecoder.h"
#include "Runtime/Image/ImageOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Textures/TextureFormat.h"

void PrintDecompressionWarning(int format)
{
    // Stays null for a number outside the ranges below, and the message then shows the number
    // itself.
    const char* family = nullptr;
    if (format >= 10 && format <= 12)
        family = "DXT";
    else if (format >= 30 && format <= 33)
        family = "PVRTC";
    else if (format == 34)
        family = "ETC";
    else if (format == 35 || format == 36)
        family = "ATC";
    else if (format >= 41 && format <= 44)
        family = "EAC";
    else if (format >= 45 && format <= 47)
        family = "ETC2";
    else if (format >= 48 && format <= 59)
        family = "ASTC";
    else if (format == 24 || format == 25)
        family = "BC6H/BC7";
    else if (format == 26 || format == 27)
        family = "BC4/BC5";
    else if (format == 28 || format == 29)
        family = "Crunch";
    if (family)
        ConsolePrintf("WARNING: %s texture format is not supported, decompressing texture\n", family);
    else
        ConsolePrintf("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n", format);
}

bool CanDecompressTextureFormat(int format)
{
    return IsPVRTCTextureFormat(format) || IsETCTextureFormat(format) || IsASTCTextureFormat(format);
}

bool DecompressImage(int format, int width, int height, const uint8_t* source, size_t sourceSize, int destinationWidth,
    int destinationHeight, uint8_t* destination)
{
    // The order matters: CalculateImageSize is reached only with a decodable format and positive
    // sizes.
    if (!CanDecompressTextureFormat(format) || width <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0 ||
        !source || !destination || sourceSize < CalculateImageSize(width, height, format))
        return false;
    // Formats up to 31 are the 2-bit variants, the later ones the 4-bit variants.
    if (IsPVRTCTextureFormat(format))
        return DecompressPVRTC(source, width, height, format <= 31, destinationWidth, destinationHeight, destination);
    if (IsASTCTextureFormat(format))
    {
        // The ASTC formats handled here have square blocks, so one side serves as both width and
        // height.
        const int side = ASTCBlockSide(format);
        return DecompressASTC(source, sourceSize, width, height, destinationWidth, destinationHeight, destination, side, side);
    }
    // ETC levels are stored in whole blocks: a small level still has one.
    switch (format)
    {
    // ETC2 is a superset of ETC1, so the ETC2 RGB decoder also reads format 34.
    case 34: case 45: DecodeETC2RGBImage(destination, source, width, height, destinationWidth, destinationHeight); break;
    case 46: DecodeETC2RGBA1Image(destination, source, width, height, destinationWidth, destinationHeight); break;
    default: DecodeETC2RGBA8Image(destination, source, width, height, destinationWidth, destinationHeight); break;
    }
    return true;
}
