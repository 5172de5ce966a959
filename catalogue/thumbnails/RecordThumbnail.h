#pragma once
// The thumbnail of a record of the image table, read from its cache as the
// preview reads it. Safe to call on any thread with a record of its own.

#include "MAinModule.h"
#include "Thumbnail.h"

// Reads the record's picture (a Wine cache's file, a browser entry's decoded
// body: RecordPictureBytes) and makes its thumbnail within box x box. A
// record whose bytes cannot be read now (the entry was removed or replaced
// since the search) fails as Unreadable, with the record's kind and the
// entry reader's why when it tells one. Throws only std::bad_alloc, when the
// picture's bytes cannot be held (ThumbnailQueue makes that a failure).
ThumbnailOutcome MakeRecordThumbnail(const ImageRecord& record, std::int32_t box);
