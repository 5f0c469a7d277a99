/*
 * Creates the parts on the heap once; destruction releases them.
 */
#include "RunWorkspaceParts.h"

RunWorkspace::RunWorkspace() : parts_(std::make_unique<Parts>())
{
}

RunWorkspace::~RunWorkspace() = default;
