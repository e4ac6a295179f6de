#pragma once

// The built-in shader value names, shared by the device (which owns the
// values) and the property-name table (which hands out their ids).

// Counts of the device-owned built-in shader values.
enum
{
    kBuiltinVectorCount = 114,
    kBuiltinMatrixCount = 19,
    kBuiltinTextureCount = 23,
    kBuiltinProgramMatrixCount = 6
};

// Built once; a second call does nothing. Lookups create the tables on demand.
void CreateBuiltinParamNames();
void DestroyBuiltinParamNames();

bool FindBuiltinVector(const char* name, int& slot);
bool FindBuiltinMatrix(const char* name, int& slot);
bool FindBuiltinTexture(const char* name, int& slot);
bool FindBuiltinProgramMatrix(const char* name, int& slot);

int GetBuiltinVectorArraySize(int slot);
int GetBuiltinMatrixArraySize(int slot);

// "<noninit>" for a slot outside the table.
const char* GetBuiltinVectorName(int slot);
const char* GetBuiltinMatrixName(int slot);
const char* GetBuiltinTextureName(int slot);
