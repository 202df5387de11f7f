// The formula resources (display names "MPDP_", help texts "MPHLP_", formula pictures "MPFM_" and
// sketches "MPGRP_"), embedded in the program. Names are looked up without regard to case.
#pragma once

#include <QByteArray>
#include <QString>

class Stream;

namespace formula::internal {

// Registers the embedded resources with Qt and takes them back (formula::initialize and finalize).
void RegisterResources();
void UnregisterResources();
// The raw bytes of a resource; empty when there is none.
QByteArray ResourceBytes(const QString& name);
// The text of a resource: after a UTF-8 or UTF-16 byte-order mark in that encoding, otherwise
// code page 1252. Empty when missing.
QString ReadTextResource(const QString& name);
// Inflates a zlib-compressed resource into `stream` in blocks of 1024 bytes. True when at least one
// block was written; false for a missing, empty or broken resource. Never raises.
bool ReadCompressedResource(const QString& name, Stream& stream);
// A formula picture ("MPFM_") or sketch ("MPGRP_") into `stream`: a zlib-compressed resource is
// inflated as it stands; a text resource is the picture's description, typeset (pictures) or
// painted (sketches) as SVG. False for a missing resource or a description that does not draw.
// Never raises.
bool ReadPictureResource(const QString& name, Stream& stream, bool sketch);

}  // namespace formula::internal
