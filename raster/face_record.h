// A mode's own record inside a FaceSetup, and the rows a triangle's record
// may write: what a rasterizer keeps between a face's set-up and its rows.
#pragma once

#include <new>

#include "raster/edge_walk.h"
#include "raster/raster.h"

template <class Record>
Record& newRecord(FaceSetup& face) {
    static_assert(sizeof(Record) <= FACE_RECORD_BYTES,
                  "every mode's record is among those FACE_RECORD_BYTES is the largest of");
    static_assert(alignof(Record) <= alignof(FaceSetup), "FaceSetup aligns every record");
    return *::new (static_cast<void*>(face.record)) Record;
}

template <class Record>
const Record& recordOf(const FaceSetup& face) {
    return *std::launder(reinterpret_cast<const Record*>(face.record));
}

// A triangle writes only rows y0..y2-1, and none above row 0.
template <int V>
void setTriangleRows(const TriangleSetup<V>& t, FaceSetup& face) {
    face.firstRow = t.y[0] < 0 ? 0 : t.y[0];
    face.endRow = t.y[2];
}

// setUp(record) fills a new record of the face; false when the face draws
// nothing, which leaves it no rows.
template <class Record, class SetUp>
SPINLAB_ALWAYS_INLINE inline bool setUpRecord(FaceSetup& face, SetUp&& setUp) {
    Record& record = newRecord<Record>(face);
    face.firstRow = face.endRow = 0;
    if (!setUp(record)) return false;
    setTriangleRows(record.triangle, face);
    return true;
}
