/*
 * Saves a ds_map to the save area as a file tied to the machine id, and reads such a file back. A
 * file is a header of ten 8-digit hex words derived from the machine id, followed by the Base64 of
 * the map's JSON with its terminator. Decode rebuilds the header from the current machine id and
 * refuses the file when the two differ. Only then is the body decoded into a new map.
 */
#include "support/SecureSave.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/OS_Services.h"
#include "platform/MemoryManager.h"
#include "support/Base64.h"
#include "support/JsonConv.h"
#include "support/LoadSave.h"
#include "support/SHA1.h"

namespace {

// The SHA-1 of a text with its terminator.
SHA1Context Digest(const std::string& text) {
  SHA1Context context;
  SHA1_Reset(&context);
  SHA1_Input(&context, text.c_str(), text.size() + 1);
  SHA1_Result(&context);
  return context;
}

}  // namespace

std::string SecureSaveHeader(const std::string& machineId) {
  const size_t n = machineId.size();
  // The insert position comes from the byte at index 2 % n. For a 10-byte id whose third byte is
  // '7' (55), p is 55 % 10 = 5. An empty id gives p 0 and c 0.
  const size_t p = n == 0 ? 0 : static_cast<unsigned char>(machineId[2 % n]) % n;
  const unsigned char c = p < n ? static_cast<unsigned char>(machineId[p]) : 0;
  char number[8];
  std::snprintf(number, sizeof(number), "%03d", c ^ ((p & 1) != 0 ? kSecureOddKey : kSecureEvenKey));
  // The number text is inserted at position p; with p 5 it goes in before the id's sixth byte.
  const std::string rebuilt = machineId.substr(0, p) + number + machineId.substr(p);
  const SHA1Context a = Digest(rebuilt), b = Digest(number);
  std::string header;
  char word[16];
  // The five words of the two digests are interleaved (a0 b0 a1 b1 …), giving 80 hex characters.
  for (int i = 0; i < 5; ++i) {
    std::snprintf(word, sizeof(word), "%08x", a.intermediateHash[i]);
    header += word;
    std::snprintf(word, sizeof(word), "%08x", b.intermediateHash[i]);
    header += word;
  }
  return header;
}

bool SecureSaveHeaderMatches(const char* text, const std::string& machineId) {
  const std::string header = SecureSaveHeader(machineId);
  // This compares 80 bytes of text, so the caller must supply that many; Decode checks the size
  // first.
  for (int pair = 0; pair < 10; ++pair) {
    if (std::memcmp(text + pair * 8, header.c_str() + pair * 8, 8) != 0) return false;
  }
  return true;
}

bool SecureSave_Save(int32_t mapIndex, const char* name) {
  std::string json;
  if (name == nullptr || !JsonConv_EncodeDsMap(mapIndex, &json)) return false;
  // The +1 makes the Base64 cover the JSON's terminator. The size check keeps the length within
  // the int that LoadSave_WriteSaveFile takes.
  const uint64_t body = Base64EncodedSize(json.size() + 1);
  if (body + kSecureHeaderLength > static_cast<uint64_t>(INT32_MAX)) return false;
  std::vector<char> file(kSecureHeaderLength + body);
  const std::string header = SecureSaveHeader(GetMachineId());
  std::memcpy(file.data(), header.data(), kSecureHeaderLength);
  Base64Encode(json.c_str(), json.size() + 1, file.data() + kSecureHeaderLength);
  // The written length is measured up to the first NUL after the header.
  const size_t length = kSecureHeaderLength + std::strlen(file.data() + kSecureHeaderLength);
  return LoadSave_WriteSaveFile(name, file.data(), static_cast<int>(length));
}

int32_t SecureSave_Decode(const char* bytes, int64_t size, const std::string& machineId) {
  if (size < kSecureHeaderLength || !SecureSaveHeaderMatches(bytes, machineId)) return -1;
  // The body is taken as a terminated text, decoded, and the decoded bytes terminated too.
  const std::string body(bytes + kSecureHeaderLength, static_cast<size_t>(size - kSecureHeaderLength));
  // This is room for the decoded bytes plus slack: an 8-character body gives (9 * 3) / 4 + 4 = 10
  // bytes.
  const int64_t capacity = (static_cast<int64_t>(body.size()) + 1) * 3 / 4 + 4;
  std::vector<char> decoded(static_cast<size_t>(capacity), '\0');
  Base64Decode(body.c_str(), capacity, decoded.data(), true);
  // The last byte is forced to NUL, so the JSON text always ends inside the buffer.
  decoded.back() = '\0';
  return JsonConv_DecodeToDsMap(decoded.data(), -1);
}

int32_t SecureSave_Load(const char* name) {
  if (name == nullptr) return -1;
  int size = 0;
  // The name is mapped into the save area. The block is freed after decoding, whatever the result.
  char* file = static_cast<char*>(LoadSave_ReadSaveFile(name, &size));
  if (file == nullptr) return -1;
  const int32_t index = SecureSave_Decode(file, size, GetMachineId());
  MemoryManager::Free(file);
  return index;
}
