#pragma once

// The deck reader that runs inside the worker: the same readDeck() as over
// the bridge, built a second time into a library of its own
// (libvelloran_office_reader.so) that the worker loads, so that the
// thousands of calls of one read stay inside soffice.bin and our process
// makes one call per deck.
//
// The library holds one UNO component implementing com.sun.star.task.XJob:
// execute() takes the open document as the argument "Document" and returns
// the deck model as bytes (deck_wire.h), a sequence of sal_Int8.
//
// Given the argument "Page" instead (a draw page of the document), with
// "URL" (a file URL), "PixelWidth" and "PixelHeight", it draws that page
// into the file as a BMP and returns true. LibreOffice's export to a URL
// writes a temporary copy, copies it over in 4 KiB pieces and syncs it;
// here the filter writes to a stream of ours that goes straight to the file.

namespace velloran::libreoffice {

inline constexpr char kReaderImplementation[] = "org.example.velloran.InWorkerDeckReader";
inline constexpr char kReaderLibraryFile[] = "libvelloran_office_reader.so";
inline constexpr char kReaderDocumentArgument[] = "Document";
inline constexpr char kDrawPageArgument[] = "Page";
inline constexpr char kDrawUrlArgument[] = "URL";
inline constexpr char kDrawWidthArgument[] = "PixelWidth";
inline constexpr char kDrawHeightArgument[] = "PixelHeight";
// The kind of file the drawings are, as the graphic export filter names it.
inline constexpr char kDrawingMediaType[] = "image/x-MS-bmp";

} // namespace velloran::libreoffice
