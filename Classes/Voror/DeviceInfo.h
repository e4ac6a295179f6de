#pragma once

#include <string>

// Facts about the machine, computed on first use and kept for the process.
// Texts are owned by the host and live as long as the process.
int HostGetProcessorCount();
const char* HostDeviceModel();     // the machine's hardware name, e.g. "x86_64"
const char* HostDeviceName();      // the host name
const char* HostSystemName();      // the kernel's name, e.g. "Linux"
const char* HostSystemVersion();   // the kernel's release
const char* HostVendorIdentifier(); // the machine identifier, or null
const char* HostSystemLanguage();  // e.g. "pt-BR" from the environment, or null
// The device generation code of a hardware model text ("iPad4,4" 20); models
// of no known family, such as this host's, give 0.
int DeviceGenerationForModel(const char* model);
// The code of HostDeviceModel(); a non-zero code is kept once computed.
int HostDeviceGeneration();
// Points per inch of the main screen; 0 until the window host reports it.
float HostDeviceDPI();
void HostSetDeviceDPI(float dpi);
// No advertising identifier exists on this host: "" and tracking off.
const char* HostAdvertisingIdentifier();
bool HostAdvertisingTrackingEnabled();

// "%s %s" of the system name and version.
std::string SystemInfoGetOperatingSystem();
const char* SystemInfoGetProcessorType();
// Physical memory in MiB from the kernel, kept after the first call.
int GetPhysicalMemoryMB();
// The next power of two at or above the physical memory, divided by 4.
int GetGraphicsMemoryMB();
int GraphicsMemoryForPhysicalMB(int physicalMB);

// The engine's language number of a language tag ("zh-Hant-TW" 41, "pt-BR"
// 28, unknown 42).
int SystemLanguageCodeFor(const char* tag);
// The system language's number, computed once.
int ApplicationGetSystemLanguage();
// The language tag in the environment's locale variables: "de_AT.UTF-8"
// becomes "de-AT"; "C" and "POSIX" give none.
std::string LanguageTagFromEnvironment();

// Forgets the cached facts (tests).
void HostResetDeviceInfo();
