/*
** The vertical bookkeeping every page driver keeps: the current position
** on the page in 1/720 inch, held in the job record (offset 261) where the
** page end of the run reads it. Positions count from the top of the
** printable area; a new page starts at the top margin less the printer's
** top offset; the space left is what lies above the bottom margin (or the
** top offset, when that is larger, standing for the bottom's unprintable
** border).
*/
#pragma once

#include <cstdint>

#include "output/job_record.h"

namespace kes {

struct PageCursor {
  static int32_t position(const uint8_t* job) { return jobInt(job, kJobCurrentY); }
  static void setPosition(uint8_t* job, int32_t y) { setJobInt(job, kJobCurrentY, y < 0 ? 0 : y); }
  static void newPage(uint8_t* job, int32_t topMargin, int32_t topOffset) {
    setPosition(job, topMargin - topOffset);
  }
  // Begins a line of the given height above its baseline; the baseline.
  static int32_t beginLine(const uint8_t* job, int32_t height) { return position(job) + height; }
  static void endLine(uint8_t* job, int32_t baseline, int32_t descent) { setPosition(job, baseline + descent); }
  static void skip(uint8_t* job, int32_t distance) { setPosition(job, position(job) + distance); }
  static int32_t spaceLeft(const uint8_t* job, int32_t bottomMargin, int32_t pageHeight, int32_t topOffset) {
    int32_t bottom = bottomMargin > topOffset ? bottomMargin : topOffset;
    int32_t left = pageHeight - bottom - position(job);
    return left > 0 ? left : 0;
  }
};

}  // namespace kes
