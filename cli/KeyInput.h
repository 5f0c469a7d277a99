// Where the command-line tool gets its key: a prompt on the terminal or a key
// file, never the command line. The key is the UTF-16 form of its UTF-8 text,
// as the window's key field would hold it.
#pragma once

#include <string>

// Prompts on stderr and reads one line from stdin, without echo when stdin is
// a terminal. Throws Exception when nothing can be read.
[[nodiscard]] std::u16string PromptForKey();

// The whole content of the file, less one trailing LF or CR LF.
// Throws EFOpenError, EReadError, EEncodingError.
[[nodiscard]] std::u16string ReadKeyFile(const std::string& path);

// Overwrites the key's memory before it is released.
void Wipe(std::u16string& key) noexcept;
