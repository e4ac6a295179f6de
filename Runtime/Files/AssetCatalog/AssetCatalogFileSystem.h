#pragma once

#include "Runtime/Core/String.h"
#include "Runtime/Files/FileSystem.h"

// Read-only access to the application's catalog of data assets under its
// root ("res:"): res:/Data/level0 reads the data asset named Data/level0.
// This platform has no asset catalog; a folder stands in for it, one file per
// data asset, named by the asset's name.
class AssetCatalogFileSystemHandler : public FileSystemHandler
{
public:
    AssetCatalogFileSystemHandler(const char* root, const core::string& catalogFolder);
    ~AssetCatalogFileSystemHandler() override;

    // The asset name of a path: the root's characters and the '/' after them skipped.
    const char* AssetName(const char* path) const;

    bool Open(FileSystemEntry& entry, FilePermission mode, uint32_t flags) override;
    bool ReadAt(FileSystemEntry& entry, uint64_t position, uint64_t size, void* buffer, uint64_t* read) override;
    bool Read(FileSystemEntry& entry, uint64_t size, void* buffer, uint64_t* read) override;
    bool WriteAt(FileSystemEntry&, uint64_t, uint64_t, const void*, uint64_t*) override { return false; }
    bool Write(FileSystemEntry&, uint64_t, const void*, uint64_t*) override { return false; }
    bool Close(FileSystemEntry& entry) override;
    bool Seek(FileSystemEntry& entry, int64_t offset, int origin) override;
    uint64_t Position(FileSystemEntry& entry) override;
    bool Truncate(FileSystemEntry&, uint64_t) override { return false; }
    uint64_t Size(FileSystemEntry& entry) override;
    bool Claims(const char* path) const override;
    core::string ToAbsolute(const char* path) const override;
    bool IsAbsolute(const char* path) const override { return Claims(path); }
    const char* Name() const override { return "AssetCatalog"; }
    bool IsDirectory(FileSystemEntry&) override { return false; }
    bool CreateDirectory(FileSystemEntry&) override { return false; }
    bool Delete(FileSystemEntry&, bool) override { return false; }
    bool Lock(FileSystemEntry&, int) override { return true; }
    bool Enumerate(FileSystemEntry&, FileEntryInfoList&, bool, uint32_t) override { return false; }
    bool Exists(FileSystemEntry& entry) override;

    // The record of an open entry.
    struct OpenAsset;

private:
    // The file standing for the named data asset; empty when there is none.
    core::string AssetFile(const char* path) const;

    core::string m_Root;
    core::string m_CatalogFolder;
};
