// Scratch left by runs of the program that were killed is removed the next
// time the program makes some; what belongs to live runs, and what only
// looks alike, stays.
#include "platform/app/ScratchFolder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <unistd.h>

namespace kavro {
namespace {

TEST(ScratchFolderTest, WhatKilledRunsLeftIsRemovedAndNothingElse)
{
    QProcess finished;
    finished.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(finished.waitForStarted());
    const qint64 dead = finished.processId();
    finished.waitForFinished();
    test::TempDir dir;
    const QDir place(QString::fromStdString(dir.path()));
    const QString deadFolder = ScratchPrefix(dead) + "a1b2c3", ownFolder = ScratchPrefix(::getpid()) + "d4e5f6",
                  liveFolder = ScratchPrefix(::getppid()) + "g7h8i9", lookalike = "kavro-notes";
    for (const QString& folder : {deadFolder, ownFolder, liveFolder, lookalike})
        ASSERT_TRUE(place.mkpath(folder + "/inside"));
    const QString deadPackage = "." + ScratchPrefix(dead) + "x.qrt-part", userFile = "Hills.qrt";
    for (const QString& file : {deadPackage, userFile}) {
        QFile f(place.filePath(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }

    RemoveLeftScratch(place.path(), "kavro-*");
    RemoveLeftScratch(place.path(), ".kavro-*.qrt-part");
    EXPECT_FALSE(place.exists(deadFolder));
    EXPECT_FALSE(place.exists(deadPackage));
    for (const QString& kept : {ownFolder, liveFolder, lookalike, userFile})
        EXPECT_TRUE(place.exists(kept)) << kept.toStdString();

    // A scratch folder of this run is named after it, and goes with it.
    QString made;
    {
        TScratchFolder scratch;
        ASSERT_TRUE(scratch.isValid());
        made = scratch.path();
        EXPECT_TRUE(QDir(made).dirName().startsWith(ScratchPrefix(::getpid())));
    }
    EXPECT_FALSE(QFileInfo::exists(made));
}

} // namespace
} // namespace kavro
