#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTest>

#include "ToolRun.h"

// Small projects for the searches across projects, packed by kestrix-pack into a folder:
//   a.mdb                "Liver study", identifier column "Gene Symbol", logFC and adj_P_Val
//   b.mdb                "Kidney study", "GeneSymbol"
//   sub/c.mdb            "Lung study", "gene_symbol", no adj_P_Val
//   sub/deeper/d.mdb     "Heart study", no gene symbol column at all
//   notes.mdb            a text file; sub/truncated.mdb the first 5000 bytes of a.mdb
//   readme.txt           not a project; link-to-a.mdb a link to a.mdb; sub/loop a link to the
//                        folder itself
namespace across_projects {

inline bool writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Packs one project from its Results CSV into `out`; false with a test failure when it fails.
inline bool pack(const QString& work, const QString& out, const QByteArray& project,
                 const QByteArray& identifier, const QByteArray& statistics,
                 const QByteArray& results) {
    const QString src = work + QStringLiteral("/src-") + QFileInfo(out).baseName();
    const QList<std::pair<QString, QByteArray>> tables = {
        {"Kestrix Display", "Project,Investigators,BioInformatician,Technology,Report\n\"" +
                                project + "\",A. Author,B. Analyst,Arrays,Report\n"},
        {"Class Names", "ClassID,ClassNames\nUp,Up-regulated\nDown,Down-regulated\n"},
        {"Class-Indicator", "ID,Up,Down\n1,1,0\n2,0,1\n3,1,0\n4,0,1\n5,1,0\n"},
        {"Sequence Identity", "Field2\n\"" + identifier + "\"\nProbe\n"},
        {"Statistic", "Statistic,StatisticDisplay\n" + statistics},
        {"Results", results},
    };
    QStringList args{out};
    for (const auto& [name, text] : tables) {
        const QString path = src + u'/' + name + QStringLiteral(".csv");
        if (!writeFile(path, text)) {
            return false;
        }
        args << path;
    }
    QDir().mkpath(QFileInfo(out).absolutePath());
    const ToolOutcome o = RunTool(QStringLiteral("kestrix-pack"), args);
    if (o.exitCode != 0) {
        qWarning("kestrix-pack failed: %s", o.err.constData());
        return false;
    }
    return true;
}

// Makes the projects under `work`/projects; the folder's path, or empty text on failure.
inline QString make(const QString& work) {
    const QString root = work + QStringLiteral("/projects");
    const QByteArray both = "logFC,log fold change\nadj_P_Val,adjusted p-value\n";
    const bool packed =
        pack(work, root + "/a.mdb", "Liver study", "Gene Symbol", both,
             "ID,Probe,Gene Symbol,logFC,adj_P_Val\n1,p1,TP53,2.5,0.001\n2,p2,TP53,-3.1,0.01\n"
             "3,p3,BRCA1,0.5,0.2\n4,p4,MYC,-1.2,0.04\n5,p5,GAPDH,0.1,0.9\n") &&
        pack(work, root + "/b.mdb", "Kidney study", "GeneSymbol", both,
             "ID,Probe,GeneSymbol,logFC,adj_P_Val\n1,q1,tp53,1.5,0.03\n2,q2,EGFR,-0.7,0.5\n"
             "3,q3,MYC,0.9,0.02\n4,q4,MYC,,0.9\n5,q5,KRAS,4,0.001\n") &&
        pack(work, root + "/sub/c.mdb", "Lung study", "gene_symbol", "logFC,log fold change\n",
             "ID,Probe,gene_symbol,logFC\n1,r1,BRCA1,-2\n2,r2,MYC,3\n3,r3,X1,1\n4,r4,Y1,1\n"
             "5,r5,Z1,1\n") &&
        pack(work, root + "/sub/deeper/d.mdb", "Heart study", "Accession", both,
             "ID,Probe,Accession,logFC,adj_P_Val\n1,s1,NM_1,1,0.01\n2,s2,NM_2,1,0.01\n"
             "3,s3,NM_3,1,0.01\n4,s4,NM_4,1,0.01\n5,s5,NM_5,1,0.01\n");
    if (!packed) {
        return QString();
    }
    QFile a(root + "/a.mdb");
    if (!a.open(QIODevice::ReadOnly) || !writeFile(root + "/sub/truncated.mdb", a.read(5000)) ||
        !writeFile(root + "/notes.mdb", "Not a database, only notes.\n") ||
        !writeFile(root + "/readme.txt", "Projects of the group.\n") ||
        !QFile::link(root + "/a.mdb", root + "/link-to-a.mdb") ||
        !QFile::link(root, root + "/sub/loop")) {
        return QString();
    }
    return root;
}

}  // namespace across_projects
