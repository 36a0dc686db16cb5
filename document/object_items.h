/*
** The stored form of an embedded object and the pictures it shows.
**
** In a report file each object is one part after the end record of
** "Contents": our own head (signature, the length of the rest, the item
** number, its type, media type, file name and link path) and then the
** object's record of 114 bytes (magic 0x70700608, version 110, the layout
** header, the size extension, natural and displayed sizes, scaling, the
** last extent). The object's file and its picture (PNG) are the streams
** "Bytes" and "Picture" of the child storage "Object N", N its item
** number. A part never trusts a length it has not checked: a damaged part
** is skipped by its length, a damaged length ends the parts.
*/
#pragma once

#include <QImage>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout_item.h"
#include "platform/bytes.h"

namespace kes {

constexpr uint32_t kObjectRecordMagic = 0x70700608;
constexpr uint32_t kObjectRecordVersion = 110;
constexpr size_t kObjectRecordBytes = 114;
constexpr uint32_t kObjectPartSignature = 0x4A424F4B;  // "KOBJ"
// What a user is told when no object could be made of a file or data.
constexpr char kObjectCreationFailed[] =
    "Failed to create object.  Make sure the object is entered in the system registry.";

// The object's record, 114 bytes.
void WriteObjectRecord(ByteWriter& out, const CKesCntrItem& item);
// False (the item half read) on a short record, a wrong magic or version,
// or flags that are not an object's.
bool ReadObjectRecord(ByteReader& in, CKesCntrItem& item);

void WriteObjectPart(ByteWriter& out, const CKesCntrItem& item);
enum class ObjectPartRead {
  Ok,
  Damaged,      // the part is skipped; the next one follows
  DamagedRest,  // the length cannot be trusted: no part follows
  NotOurs       // no part of ours starts here (in is left where it was)
};
ObjectPartRead ReadObjectPart(ByteReader& in, CKesCntrItem& item);

// "Object N": the child storage of item number N.
std::string ObjectStorageName(uint32_t itemNumber);
// The last part of a stored or dropped name, never a folder, "." or "..".
std::string SafeObjectFileName(std::string_view name);

// The picture an object shows for its file: an image file itself, any
// other file an icon of its kind with its name under it.
QImage ObjectPictureForFile(const std::string& bytes, const std::string& fileName, const std::string& mediaType);
// The media type of a file by its name and first bytes.
std::string ObjectMediaType(const std::string& bytes, const std::string& fileName);

}  // namespace kes
