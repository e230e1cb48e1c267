// RenderPaths: the checks on the files a render would write, made before anything is read or
// written: known output types, OUT and the other outputs distinct from IN and from each other
// (by canonical path, so "./a.wav" is "a.wav"), nothing replaced without --force. Main thread.
#pragma once

#include "RenderOptions.h"

#include <string>

namespace tarnwick
{
namespace RenderPaths
{
/** True when the target is a FLAC file by its extension (else WAV). */
bool isFlac (const std::string& path);

/** False with a message when the outputs of `options` must be refused. */
bool check (const RenderOptions& options, std::string& error);

/** False with a message when `target` exists (and no --force) or is a directory. */
bool checkReplaceable (const std::string& what, const std::string& target, bool force, std::string& error);

/** True when both paths name the same file (canonical paths, or the same file on disk). */
bool same (const std::string& a, const std::string& b);
} // namespace RenderPaths
} // namespace tarnwick
