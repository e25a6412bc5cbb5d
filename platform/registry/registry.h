// File-backed registry: HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and the merged HKEY_CLASSES_ROOT.
//
// Each hive is a text file in the layout of .reg exports (UTF-8). The user hive lives in
// $XDG_CONFIG_HOME/lumora/registry/user.reg (else ~/.config/...), the machine hive in
// /etc/lumora/registry/machine.reg; LUMORA_REGISTRY_DIR puts both into that one folder.
// Every call reads the hive afresh (cached by file identity), so other processes' writes are
// seen at once; every write locks the hive, re-reads it, and replaces the file atomically.
// Key and value names compare without letter case. Key paths are relative to the root and use
// backslashes ("Software\\Classes\\CLSID"); an empty path is the root itself.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace lumora::registry {

// The predefined keys a path starts from.
enum class Root { CurrentUser, LocalMachine, ClassesRoot };

// Reads a string value (empty valueName = the key's default value "@"). False when the key or
// value is missing or the value is not a string.
bool readString(Root root, const std::u16string& keyPath, const std::u16string& valueName,
                std::u16string& out);

// Writes a string value, creating the key and its parents. ClassesRoot writes go to
// HKCU\Software\Classes. False when the hive cannot be written or a name holds a control
// character (a hive file cannot keep it).
bool writeString(Root root, const std::u16string& keyPath, const std::u16string& valueName,
                 const std::u16string& value);

// Deletes a key with all its subkeys and values. For ClassesRoot the key goes from both class
// hives. False when the key does not exist, is a root (empty path) or a hive holding it cannot
// be written.
bool deleteKey(Root root, const std::u16string& keyPath);

// True when the key exists (for ClassesRoot: in either class hive); a root always exists.
bool keyExists(Root root, const std::u16string& keyPath);

// Reads a DWORD value. False when missing or not a DWORD.
bool readDword(Root root, const std::u16string& keyPath, const std::u16string& valueName,
               std::uint32_t& out);

// Writes a DWORD value, creating the key and its parents.
bool writeDword(Root root, const std::u16string& keyPath, const std::u16string& valueName,
                std::uint32_t value);

// Creates a key and its parents (true also when it already exists).
bool createKey(Root root, const std::u16string& keyPath);

// Deletes one value of a key. False when the value does not exist or the hive cannot be written.
bool deleteValue(Root root, const std::u16string& keyPath, const std::u16string& valueName);

// Names of the direct subkeys, in case-insensitive order (for ClassesRoot: the union of both
// class hives). False when the key does not exist.
bool enumSubkeys(Root root, const std::u16string& keyPath, std::vector<std::u16string>& names);

// Names of the key's values in file order; the default value is the empty name (for
// ClassesRoot: user values first, then machine values not shadowed). False when the key does
// not exist.
bool enumValues(Root root, const std::u16string& keyPath, std::vector<std::u16string>& names);

// The file holding a hive (Root::ClassesRoot is not a hive of its own and gives the user hive).
std::filesystem::path hivePath(Root hive);

}  // namespace lumora::registry
