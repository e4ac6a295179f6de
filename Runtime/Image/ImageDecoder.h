#pragma once

// PNG and JPEG decoding from memory into caller-provided pixels. Library
// errors never escape: a decoder that hits one marks itself failed, drops its
// library state and reports width and height 0.

#include <cstddef>
#include <cstdint>

class ImageBuffer;

// Headers naming a larger side are refused before any pixel memory is sized.
enum { kMaxDecodedImageSide = 16384 };

// Delivers up to byteCount bytes into destination; answers how many arrived.
typedef uint32_t (*ImageReadFunction)(void* context, void* destination, uint32_t byteCount);

struct MemoryCursor
{
    const uint8_t* data;
    uint32_t remaining;
};
uint32_t ReadFromMemoryCursor(void* cursor, void* destination, uint32_t byteCount);

class ImageDecoder
{
public:
    virtual ~ImageDecoder() = default;
    ImageDecoder(const ImageDecoder&) = delete;
    ImageDecoder& operator=(const ImageDecoder&) = delete;

    // Stores the source and reads the header.
    void Open(void* readContext, ImageReadFunction readFunction);
    virtual void ReadHeader() = 0;
    // Fills height rows of 8-bit pixels in textureFormat; the file's top row
    // goes to the last stored row when flipVertically.
    virtual void Decode(uint8_t* destination, int rowBytes, bool flipVertically, int textureFormat) = 0;

    bool IsFailed() const { return m_Failed; }
    uint32_t GetWidth() const { return m_Width; }
    uint32_t GetHeight() const { return m_Height; }

    uint32_t Read(void* destination, uint32_t byteCount) { return m_ReadFunction ? m_ReadFunction(m_ReadContext, destination, byteCount) : 0; }

protected:
    ImageDecoder() = default;
    void Fail()
    {
        m_Failed = true;
        m_Width = m_Height = 0;
    }
    bool AcceptSize(uint32_t width, uint32_t height);

    bool m_Failed = false;
    uint32_t m_Width = 0, m_Height = 0;
    void* m_ReadContext = nullptr;
    ImageReadFunction m_ReadFunction = nullptr;
};

// Decodes into RGBA32 (4), ARGB32 (5) or BGRA32 (14).
class PngDecoder : public ImageDecoder
{
public:
    ~PngDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* destination, int rowBytes, bool flipVertically, int textureFormat) override;
    // Off by default: CRC mismatches are then tolerated for every chunk.
    void SetKeepCrcChecks(bool keep) { m_KeepCrcChecks = keep; }

private:
    void Release();
    void* m_Png = nullptr;
    void* m_Info = nullptr;
    uint8_t** m_Rows = nullptr;
    bool m_KeepCrcChecks = false;
};

// Decodes into RGB24 (3), RGBA32 (4), ARGB32 (5), BGR24 (8) or BGRA32 (14).
// Data that stops early ends in an end-of-image marker, so truncated files complete.
class JpegDecoder : public ImageDecoder
{
public:
    ~JpegDecoder() override;
    void ReadHeader() override;
    void Decode(uint8_t* destination, int rowBytes, bool flipVertically, int textureFormat) override;

private:
    void Release();
    struct State;
    State* m_State = nullptr;
};

// The 8x8 RGB24 question mark that stands in for pictures that cannot be decoded.
extern const uint8_t kPlaceholderImagePixels[192];

// Decodes a PNG (into ARGB32) or a JPEG (into RGB24), chosen by the first byte,
// rows bottom first. False, with out left empty, for anything else or any failure.
bool DecodeMemoryImage(const uint8_t* bytes, size_t byteCount, ImageBuffer& out);
