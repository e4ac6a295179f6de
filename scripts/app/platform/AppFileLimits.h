// The most the app reads of each file it keeps in a person's home or fetches
// for itself. Every such file is read through the one file rule
// (utils/RegularFile.h): a folder, a named pipe, a device or a file past its
// bound in its place reads as no file, so nothing blocks the app or fills its
// memory.
#pragma once

#include <cstdint>

#include "utils/RegularFile.h"

namespace Kavrim
{
// A slot's picture: a PNG of the screen, a few hundred kilobytes at most.
inline constexpr uint64_t kMaxSlotPictureBytes = uint64_t{16} << 20;
// The most of it that goes up beside a cloud slot's state: the service refuses
// more (and the upload with it), so a picture past it stays here.
inline constexpr uint64_t kMaxCloudPictureBytes = uint64_t{512} << 10;
// The key table and the controller profiles: a few lines each.
inline constexpr uint64_t kMaxKeyTableBytes = uint64_t{1} << 20;
inline constexpr uint64_t kMaxProfileFileBytes = uint64_t{1} << 20;
// The service's answers the app keeps: texts of a few kilobytes.
inline constexpr uint64_t kMaxKeptTextBytes = uint64_t{16} << 20;
// The service's own answers (envelopes, lists, records): a few kilobytes;
// past this bound an answer is refused as it arrives, decoded size counted.
inline constexpr uint64_t kMaxServiceAnswerBytes = uint64_t{1} << 20;
// A file of the person's that goes up to the service (a slot's state).
inline constexpr uint64_t kMaxUploadFileBytes = uint64_t{16} << 20;
// The promotions' manifest and pictures.
inline constexpr uint64_t kMaxPromoManifestBytes = uint64_t{1} << 20;
inline constexpr uint64_t kMaxPromoPictureBytes = uint64_t{16} << 20;
} // namespace Kavrim
