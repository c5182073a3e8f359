/*
 * Unpacks a ZIP archive held in memory and checks that its records agree, stopping at the first
 * that does not. ReadZip() goes from front to back through the local entries, the central
 * directory, the ZIP64 end records if there are any, and the end record, each expected exactly
 * where the one before stopped. The values found in the local pass are kept and compared with the
 * directory. ExternalZipProblems() puts a file before unzip, and before python3 where it is
 * installed, as a second opinion.
 */
#include "ZipArchive.h"

#include <zlib.h>

#include <QProcess>
#include <QStandardPaths>

namespace {

// A 32-bit field with this value says that the real one stands in a ZIP64 record.
constexpr quint64 kMarker32 = 0xFFFFFFFFu;

// The `width`-byte little-endian number at `at`; the caller has checked the bounds.
quint64 Le(const QByteArray& bytes, qsizetype at, int width) {
    quint64 value = 0;
    for (int i = 0; i < width; ++i) {
        // The lowest byte comes first: 34 12 gives 0x1234. The cast to uchar keeps bytes from 0x80
        // up from being sign-extended.
        value |= quint64(uchar(bytes[at + i])) << (8 * i);
    }
    return value;
}

// One header's values, wide enough for the 64-bit ones that may replace them. `packed` is the size
// inside the archive, `size` the one after unpacking.
struct Entry {
    QByteArray name;
    quint64 offset = 0;
    quint64 flags = 0;
    quint64 crc = 0;
    quint64 size = 0;
    quint64 packed = 0;
};

// The fields local and central headers share, from `at` (the local header's offset 6, the
// central header's 8) on: flags, CRC, sizes, and the lengths of the name and the extra field.
Entry HeaderFields(const QByteArray& a, qsizetype at, qsizetype* nameLength,
                   qsizetype* extraLength) {
    Entry e;
    e.flags = Le(a, at, 2);
    // The method, time and date fill the six bytes between the flags and the CRC.
    e.crc = Le(a, at + 8, 4);
    e.packed = Le(a, at + 12, 4);
    e.size = Le(a, at + 16, 4);
    *nameLength = qsizetype(Le(a, at + 20, 2));
    *extraLength = qsizetype(Le(a, at + 22, 2));
    return e;
}

// Takes the 64-bit values of a ZIP64 extra field for the fields that hold the marker, in the
// order the format gives; false when the extra field is missing or too short for them.
bool Zip64Values(const QByteArray& extra, const QList<quint64*>& fields, bool* present) {
    // An extra field is a run of blocks, each with a two-byte tag, a two-byte length and that many
    // bytes of data. Tag 1 is the ZIP64 block; others are stepped over.
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint64 tag = Le(extra, at, 2);
        const qsizetype size = qsizetype(Le(extra, at + 2, 2));
        // The block counts as present even if no field holds the marker, since ReadZip() takes the
        // width of a data descriptor from it.
        if (tag == 1) {
            *present = true;
            qsizetype next = at + 4;
            for (quint64* field : fields) {
                // Only marked fields have a value in the block, so `next` moves for those alone:
                // if just the offset is marked, its value comes first.
                if (*field == kMarker32) {
                    if (next + 8 > at + 4 + size || next + 8 > extra.size()) {
                        return false;
                    }
                    *field = Le(extra, next, 8);
                    next += 8;
                }
            }
            return true;
        }
        at += 4 + size;
    }
    // Without a ZIP64 block a marker has nothing to point to, so every field must hold its real
    // value.
    for (const quint64* field : fields) {
        if (*field == kMarker32) {
            return false;
        }
    }
    return true;
}

// Inflates the raw deflate stream at `at` to its end; how many bytes it took, or -1.
qsizetype Inflate(const QByteArray& archive, qsizetype at, QByteArray& out) {
    z_stream stream{};
    // Negative window bits select a raw deflate stream, without zlib's own header and checksum, as
    // ZIP stores it.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        return -1;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.constData() + at));
    // Everything up to the end of the archive is offered. The stream marks its own end, so
    // total_in gives its length independently of the sizes in the headers.
    stream.avail_in = uInt(archive.size() - at);
    char buffer[65536];
    int status = Z_OK;
    // Input that is cut short ends the loop with Z_BUF_ERROR, damaged input with another error;
    // both give -1 below.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
    }
    const qsizetype used = status == Z_STREAM_END ? qsizetype(stream.total_in) : -1;
    inflateEnd(&stream);
    return used;
}

}  // namespace

ZipContents ReadZip(const QByteArray& a) {
    ZipContents zip;
    // Entries unpacked before the failure stay in the result beside the error.
    const auto fail = [&zip](const QString& why) {
        zip.error = why;
        return zip;
    };
    const qsizetype n = a.size();
    QList<Entry> locals;
    qsizetype at = 0;
    // 30 bytes is the fixed part of a local header. Another signature ends the entries and is left
    // for the directory loop.
    while (at + 30 <= n && Le(a, at, 4) == 0x04034b50) {
        qsizetype nameLength = 0;
        qsizetype extraLength = 0;
        Entry e = HeaderFields(a, at + 6, &nameLength, &extraLength);
        e.offset = quint64(at);
        const qsizetype data = at + 30 + nameLength + extraLength;
        // Method 8 is deflate. The bounds are checked before the name and extra field are cut out,
        // as mid() would quietly return less.
        if (Le(a, at + 8, 2) != 8 || data > n) {
            return fail(QStringLiteral("local header at %1: not deflated or cut short").arg(at));
        }
        e.name = a.mid(at + 30, nameLength);
        bool zip64 = false;
        // The ZIP64 block gives the unpacked size before the packed one, the reverse of the plain
        // header, so the order of this list matters.
        if (!Zip64Values(a.mid(at + 30 + nameLength, extraLength), {&e.size, &e.packed}, &zip64)) {
            return fail(QStringLiteral("%1: local ZIP64 field missing").arg(e.name));
        }
        QByteArray content;
        const qsizetype used = Inflate(a, data, content);
        if (used < 0) {
            return fail(QStringLiteral("%1: the deflate stream does not end").arg(e.name));
        }
        const quint64 crc = crc32_z(0, reinterpret_cast<const Bytef*>(content.constData()),
                                    std::size_t(content.size()));
        if (e.flags & 8) {
            // Streamed: the header holds zeros, the sizes follow the data.
            const qsizetype d = data + used;
            // Signature, CRC and two sizes make 16 bytes with 4-byte sizes and 24 with 8-byte
            // ones.
            const int width = zip64 ? 8 : 4;
            if (e.crc != 0 || e.size != 0 || e.packed != 0 || d + 8 + 2 * width > n ||
                Le(a, d, 4) != 0x08074b50) {
                return fail(QStringLiteral("%1: no data descriptor after the data").arg(e.name));
            }
            e.crc = Le(a, d + 4, 4);
            e.packed = Le(a, d + 8, width);
            e.size = Le(a, d + 8 + width, width);
            zip.zip64Descriptors += zip64 ? 1 : 0;
            at = d + 8 + 2 * width;
        } else {
            // This takes the recorded size on trust for a moment: the comparison below returns
            // before `at` is used if it differs from what Inflate() consumed.
            at = data + qsizetype(e.packed);
        }
        if (e.crc != crc || e.packed != quint64(used) || e.size != quint64(content.size())) {
            return fail(QStringLiteral("%1: CRC %2 and sizes %3/%4 recorded, %5 and %6/%7 found")
                            .arg(QString::fromUtf8(e.name))
                            .arg(e.crc, 8, 16, QLatin1Char('0'))
                            .arg(e.packed)
                            .arg(e.size)
                            .arg(crc, 8, 16, QLatin1Char('0'))
                            .arg(used)
                            .arg(content.size()));
        }
        zip.entries.append({QString::fromUtf8(e.name), content});
        locals.append(e);
    }

    const qsizetype directory = at;
    qsizetype listed = 0;
    // 46 bytes is the fixed part of a central header; the name, extra field and comment follow it.
    while (at + 46 <= n && Le(a, at, 4) == 0x02014b50) {
        qsizetype nameLength = 0;
        qsizetype extraLength = 0;
        Entry e = HeaderFields(a, at + 8, &nameLength, &extraLength);
        const qsizetype commentLength = qsizetype(Le(a, at + 32, 2));
        e.offset = Le(a, at + 42, 4);
        e.name = a.mid(at + 46, nameLength);
        bool zip64 = false;
        if (!Zip64Values(a.mid(at + 46 + nameLength, extraLength), {&e.size, &e.packed, &e.offset},
                         &zip64)) {
            return fail(QStringLiteral("%1: central ZIP64 field missing").arg(e.name));
        }
        zip.zip64Extras += zip64 ? 1 : 0;
        // Entries are paired by position, so the directory must keep the order of the local
        // headers. A streamed entry can match because its descriptor's values have replaced the
        // zeros.
        const Entry* local = listed < locals.size() ? &locals[listed] : nullptr;
        if (!local || local->name != e.name || local->crc != e.crc || local->size != e.size ||
            local->packed != e.packed || local->offset != e.offset || local->flags != e.flags) {
            return fail(QStringLiteral("central entry %1 (%2) differs from its local header")
                            .arg(listed)
                            .arg(QString::fromUtf8(e.name)));
        }
        ++listed;
        at += 46 + nameLength + extraLength + commentLength;
    }
    // A directory that stops early just ends the loop, so missing entries show only in the count.
    if (listed != locals.size()) {
        return fail(QStringLiteral("the central directory lists %1 of %2 entries")
                        .arg(listed)
                        .arg(locals.size()));
    }
    const quint64 directorySize = quint64(at - directory);

    // 76 is the 56-byte ZIP64 end record plus the 20-byte locator behind it, so one bounds check
    // covers the reads of both.
    if (at + 76 <= n && Le(a, at, 4) == 0x06064b50) {
        zip.zip64End = true;
        const qsizetype record = at;
        // The record's length leaves out its signature and the length field itself: 56 - 12 = 44.
        // Both entry counts, for this disk and in total, must equal the number listed.
        if (Le(a, at + 4, 8) != 44 || Le(a, at + 24, 8) != quint64(listed) ||
            Le(a, at + 32, 8) != quint64(listed) || Le(a, at + 40, 8) != directorySize ||
            Le(a, at + 48, 8) != quint64(directory)) {
            return fail(QStringLiteral("the ZIP64 end record does not match the directory"));
        }
        at += 56;
        // The locator must hold the offset of the record just read and a total of one disk.
        if (Le(a, at, 4) != 0x07064b50 || Le(a, at + 8, 8) != quint64(record) ||
            Le(a, at + 16, 4) != 1) {
            return fail(QStringLiteral("the ZIP64 locator does not point at its record"));
        }
        at += 20;
    }
    // Fields of the end record hold their value, or the marker when the ZIP64 record has it.
    const auto holds = [&zip](quint64 field, quint64 value, quint64 marker) {
        return field == value || (zip.zip64End && field == marker);
    };
    // The length of the archive comment is added at the end, so no byte may follow the end record
    // and its comment.
    if (at + 22 > n || Le(a, at, 4) != 0x06054b50 ||
        !holds(Le(a, at + 10, 2), quint64(listed), 0xFFFF) ||
        !holds(Le(a, at + 12, 4), directorySize, kMarker32) ||
        !holds(Le(a, at + 16, 4), quint64(directory), kMarker32) ||
        at + 22 + qsizetype(Le(a, at + 20, 2)) != n) {
        return fail(QStringLiteral("no end record matching the directory at the end"));
    }
    return zip;
}

// Empty text means that neither program objected. unzip is required, while a missing python3 just
// leaves out the second check.
QString ExternalZipProblems(const QString& path, bool xml) {
    QProcess unzip;
    unzip.setProcessChannelMode(QProcess::MergedChannels);
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tq"), path});
    if (!unzip.waitForFinished(120000) || unzip.exitStatus() != QProcess::NormalExit ||
        unzip.exitCode() != 0) {
        return QStringLiteral("unzip -t: %1 %2")
            .arg(unzip.errorString(), QString::fromLocal8Bit(unzip.readAll()));
    }
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        return {};
    }
    // sys.exit() with a text prints it to stderr and exits with code 1, which the merged channels
    // turn into the returned message. The XML check covers well-formedness only.
    const QString script = QStringLiteral(
        "import sys, zipfile, xml.parsers.expat\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    bad = z.testzip()\n"
        "    if bad is not None:\n"
        "        sys.exit('testzip: bad entry ' + bad)\n"
        "    for name in z.namelist():\n"
        "        if sys.argv[2] == 'xml' and name.endswith(('.xml', '.rels')):\n"
        "            try:\n"
        "                xml.parsers.expat.ParserCreate().Parse(z.read(name), True)\n"
        "            except xml.parsers.expat.ExpatError as e:\n"
        "                sys.exit(name + ': ' + str(e))\n");
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    // The script reads its second argument in any case, so a dash is passed when the XML check is
    // off.
    check.start(python, {QStringLiteral("-c"), script, path,
                         xml ? QStringLiteral("xml") : QStringLiteral("-")});
    if (!check.waitForFinished(120000) || check.exitStatus() != QProcess::NormalExit ||
        check.exitCode() != 0) {
        return QStringLiteral("python3 zipfile: %1 %2")
            .arg(check.errorString(), QString::fromLocal8Bit(check.readAll()));
    }
    return {};
}
