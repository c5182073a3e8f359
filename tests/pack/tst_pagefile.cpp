#include <QTemporaryDir>
#include <QtTest>

#include "pack/PackError.h"
#include "pack/PageFile.h"

using kestrix::pack::PackError;
using kestrix::pack::PageFile;

class TestPageFile : public QObject {
    Q_OBJECT

private slots:
    void pagesAreNumberedInOrder() {
        QTemporaryDir dir;
        PageFile file(dir.filePath("p.mdb").toStdString());
        QCOMPARE(file.allocate(), 0u);
        QCOMPARE(file.allocate(3), 1u);
        QCOMPARE(file.allocate(), 4u);
        QCOMPARE(file.pageCount(), 5u);
    }

    void refusesToPassTwoGigabytes() {
        // Access opens no file over 2 GB: 524,288 pages of 4 KiB.
        QTemporaryDir dir;
        PageFile file(dir.filePath("p.mdb").toStdString());
        QCOMPARE(file.allocate(524287), 0u);
        QCOMPARE(file.allocate(1), 524287u);
        try {
            file.allocate(1);
            QFAIL("no error raised");
        } catch (const PackError& e) {
            QCOMPARE(e.exitStatus(), 2);
            QVERIFY(QString::fromStdString(e.what()).contains("2 GB"));
        }
        QCOMPARE(file.pageCount(), 524288u);
    }

    void unwritableFolderIsAnIoError() {
        try {
            PageFile file("/nonexistent-folder/p.mdb");
            QFAIL("no error raised");
        } catch (const PackError& e) {
            QCOMPARE(e.exitStatus(), 3);
            QVERIFY(QString::fromStdString(e.what()).startsWith(
                "/nonexistent-folder/p.mdb: cannot create"));
        }
    }
};

QTEST_APPLESS_MAIN(TestPageFile)
#include "tst_pagefile.moc"
