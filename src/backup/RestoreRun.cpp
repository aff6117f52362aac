/*
 * Puts back a backup's appointments and photos, with a journal on disk that says what is still
 * owed. beginJournal and keepRestoredState fill journal_, writeJournal stores it, and bringBack
 * works from it, striking off the appointments before it turns to the photos. For a restore that
 * was cut short, finishBringBack does what the journal still holds, and settleJournal then removes
 * or rewrites the journal by what is left in it.
 */
#include "backup/RestoreRun.h"

#include "core/OfficeIdentity.h"
#include "platform/basics/Counted.h"
#include "platform/engines/Database.h"
#include "platform/engines/ProgramPresence.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

RestoreRun::RestoreRun(const BackupEntry& entry, const BackupSources& sources, const QString& journalFolder, bool appointments,
                       const std::function<void(RestoreStep)>& onStep)
    : entry_(entry), sources_(sources), journalFolder_(journalFolder), onStep_(onStep), appointments_(appointments)
{
}

void RestoreRun::step(RestoreStep s) const
{
    if (onStep_)
        onStep_(s);
}

void RestoreRun::beginJournal()
{
    journal_.backup = entry_.path;
    journal_.time = entry_.manifest.time;
    journal_.stationCode = sources_.stationCode;
    // Without appointments to restore, the journal's path is not set here; an empty path is what
    // later tells finishBringBack and settleJournal that none are owed.
    if (appointments_) {
        journal_.appointments = sources_.appointments;
        journal_.appointmentsBefore = FileBeforeAt(sources_.appointments);
    }
}

// Takes from the restored main database what the photos need later: RestorePhotos is given this
// identity and this photo state by bringBack and finishBringBack alike.
void RestoreRun::keepRestoredState(Database& restoredMain)
{
    journal_.identity = OfficeIdentity(restoredMain);
    journal_.office = restoredMain.Scalar(QStringLiteral("SELECT comp_name FROM info WHERE info_id = 1")).toString().trimmed();
    journal_.photos = PhotosBefore(restoredMain, sources_.photosFolder);
}

bool RestoreRun::writeJournal()
{
    return WriteRestoreJournal(journalFolder_, journal_);
}

void RestoreRun::bringBack(RestoreResult& result, qint64 count, const BackupCounts& restored, const QString& head)
{
    // The lambda lets PutBackAppointments and RestorePhotos report their own steps through the
    // same callback.
    const auto step = [this](RestoreStep s) { this->step(s); };
    const QString appointmentsText =
        !appointments_ ? QString() : PutBackAppointments(entry_, sources_, count, step, &journal_.appointmentsBefore);
    // Struck off and written before the photos begin, so that a run cut short among the photos
    // does not put the appointments back a second time.
    journal_.appointments.clear();
    writeJournal();
    step(RestoreStep::AppointmentsRestored);
    const PhotosBack photos = RestorePhotos(entry_, journal_.photos, sources_.photosFolder, journal_.identity, step);
    step(RestoreStep::PhotosRestored);
    // What is still owed keeps the journal, for the next program of the office to finish.
    result.unfinished = photos.failed();
    if (!result.unfinished)
        QFile::remove(RestoreJournalPath(journalFolder_));
    // Photos still owed do not make the restore fail: ok stays true and unfinished carries the
    // difference, which the restore command turns into exit code 1.
    result.ok = true;
    result.text = head
                  + QStringLiteral(": %1%2, %3.")
                        .arg(CountedRecords(restored), appointmentsText,
                             Counted(photos.restored, QStringLiteral("φωτογραφία"), QStringLiteral("φωτογραφίες")));
    result.text += PhotosBackText(photos);
}

bool RestoreRun::finishBringBack(bool ours, QString& appointmentsText, QString& appointmentsTold, PhotosBack& photos)
{
    bool unfinished = false;
    // When `ours` is false the appointments stay in the journal untouched, and settleJournal keeps
    // it for them.
    if (!journal_.appointments.isEmpty() && ours) {
        // Never under a program that has the file open: it would go on with the file replaced.
        QStringList open;
        for (const RunningProgram& p : RunningPrograms(QFileInfo(sources_.appointments).absolutePath(),
                                                       {QStringLiteral("Orvalis"), QStringLiteral("Brinomel")}))
            open << p.describe();
        // The path is left in the journal here, so a later run tries again once the programs are
        // closed.
        if (!open.isEmpty()) {
            unfinished = true;
            appointmentsTold = QStringLiteral("\nΤα ραντεβού του αντιγράφου δεν επαναφέρθηκαν ακόμη, γιατί το αρχείο \"%1\" είναι "
                                              "ανοιχτό: %2. Κλείστε τα· θα επαναφερθούν με την επόμενη εκκίνηση του "
                                              "προγράμματος ή εντολή «Orvalis --restore».")
                                   .arg(QDir::toNativeSeparators(sources_.appointments), open.join(QStringLiteral(", ")));
        } else {
            QString aside;
            // Three outcomes: a text means the appointments were put back, a path in `aside` means
            // the present file was kept and the backup's laid beside it, and neither means nothing
            // was written. Only the last counts as unfinished.
            appointmentsText = PutBackAppointments(entry_, sources_, entry_.manifest.appointments, {}, &journal_.appointmentsBefore, &aside);
            if (!aside.isEmpty())
                appointmentsTold = QStringLiteral("\nΤο αρχείο των ραντεβού \"%1\" άλλαξε μετά τη διακοπή της επαναφοράς και κρατήθηκε "
                                                  "όπως είναι· τα ραντεβού του αντιγράφου φυλάχτηκαν δίπλα του ως \"%2\".")
                                       .arg(QDir::toNativeSeparators(sources_.appointments), QDir::toNativeSeparators(aside));
            else if (appointmentsText.isEmpty())
                appointmentsTold = QStringLiteral("\nΤα ραντεβού του αντιγράφου δεν μπόρεσαν να γραφτούν δίπλα στο αρχείο \"%1\", "
                                                  "που έμεινε όπως ήταν.")
                                       .arg(QDir::toNativeSeparators(sources_.appointments));
            unfinished = appointmentsText.isEmpty() && aside.isEmpty();
            journal_.appointments.clear();
        }
    }
    if (!journal_.photosDone) {
        // Into this program's own photos folder of the office, never a path another station wrote.
        photos = RestorePhotos(entry_, journal_.photos, sources_.photosFolder, journal_.identity);
        journal_.photosDone = !photos.failed();
        // Joined with the earlier value, so photos that succeed do not hide appointments still
        // waiting.
        unfinished = unfinished || photos.failed();
    }
    return unfinished;
}

// Call after finishBringBack, whose changes to journal_ decide the outcome. With the appointments
// cleared but one photo failed, photosDone is false and the journal is written again with only the
// photos owed. The result is then that of the write.
bool RestoreRun::settleJournal()
{
    if (journal_.appointments.isEmpty() && journal_.photosDone) {
        QFile::remove(RestoreJournalPath(journalFolder_));
        return true;
    }
    return writeJournal();
}
