/*
** The imaging kit: reading and writing picture files. Qt's image readers
** read BMP, DIB, GIF, JPEG, PNG and TIFF; the formats Qt has no reader
** for (PCX, DCX, PICT, WPG, WMF, EPS, and TGA without a footer) are read
** through GraphicsMagick, in a module of its own loaded when first
** needed. The kit is handed the file's bytes with the
** format named by the bytes themselves (or, for PICT and TGA, which have
** no signature, by the extension), never a file name it could read as a
** coder or a command.
**
** Writing chooses the format by the last three letters of the file name:
** "jpg" JPEG of 24 bits, "gif" GIF of 8 bits (through giflib), "bmp" BMP
** of the picture's own depth; any other name as Qt's writers infer it from
** the extension, and PNG when they know none.
*/
#pragma once

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "platform/output_file.h"

namespace kes::imaging {

// Loads the kit's module (the GraphicsMagick reader, libkesimgkit) once a
// process and keeps it: true when it is there.
bool loadKit();

// The kit's answers to a read.
enum class ReadResult { Loaded, CannotOpen, BadFormat };

// Reads the picture file at path into image (ARGB32 or a format Qt reads).
// Only a regular file opens (a pipe, a device or a folder cannot be
// opened); a file larger than any picture Qt reads is a bad format. A
// failure to open or read, and a file too large, put the reason a
// message gives into *reason (emptied otherwise).
ReadResult readPicture(const QString& path, QImage& image, std::string* reason = nullptr);

// The bytes of image in the format the name in path chooses (above).
bool encodePicture(const QImage& image, const QString& path, QByteArray& out);

// Writes image to path in the format its name chooses (above); false when
// the file could not be written (a half-written file is removed).
bool savePicture(const QImage& image, const std::string& path);

// Writes image as a picture an output run makes (platform/output_file.h):
// path is checked first (inputs: the files the run reads), then the
// picture, in the format its name chooses, goes into out's temporary,
// which out's Commit later puts in the place of path. Empty when written;
// else the problem, "PATH (REASON)", and out holds nothing.
std::string writePictureOutput(const QImage& image, const std::string& path, const std::vector<std::string>& inputs,
                               OutputFile& out);

}  // namespace kes::imaging
