#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// A zip archive read strictly: front to back as a streaming reader reads it (each entry
// inflated to its end, its data descriptor checked against what was inflated), then its central
// directory and end records checked against the entries found.
struct ZipContents {
    QString error;  // the first fault found; empty when none
    QList<QPair<QString, QByteArray>> entries;
    bool zip64End = false;     // the ZIP64 end record and its locator precede the end record
    int zip64Extras = 0;       // central directory entries with a ZIP64 extra field
    int zip64Descriptors = 0;  // data descriptors with 64-bit sizes
};
ZipContents ReadZip(const QByteArray& archive);

// What `unzip -t` and, where python3 is installed, Python's zipfile find wrong with the archive
// at `path`; empty when both accept it. With `xml`, every .xml and .rels entry must also parse
// as XML in Python.
QString ExternalZipProblems(const QString& path, bool xml = false);
