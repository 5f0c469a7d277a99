// What a RunWorkspace holds, for the file routines.
#pragma once

#include "ChunkWriter.h"
#include "ReusedBuffer.h"
#include "RunWorkspace.h"
#include "SystemFiles.h"

struct RunWorkspace::Parts {
    ReusedBuffer chunk;  // the source's chunk, read and keyed before it is encoded
    ChunkWriter writer;
    SweptFolders swept;
};
