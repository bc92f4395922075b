#pragma once
// The raw data files the tool writes: the raw header the game checks
// (version 325, the application name of the compiled-in game block), then a
// body, written beside the target and put in its place only when whole.
#include <functional>
#include <string>

#include "VaskUtils/Stream.h"

constexpr u16 RAW_FILE_VERSION = 325;

// APP_NAME of the game block the program compiles in; empty when it names none.
std::u16string GameAppName();

// The header with `magic`, then what `body` writes. False with the message
// ("cannot write PATH: REASON", or what went wrong) in *error; an older
// file at path is then left as it was.
bool WriteRawFile(const std::string& path, const std::string& magic, const std::function<bool(CStream*)>& body,
                  std::string* error);
