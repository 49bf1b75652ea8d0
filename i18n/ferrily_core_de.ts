<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AccessDenied</name>
    <message>
        <source>Ferrily has no permission to open your phone’s USB device; install the udev rules of libmtp-common and libmtp-runtime, then unplug and reconnect the phone.</source>
        <translation>Ferrily darf das USB-Gerät Ihres Telefons nicht öffnen; installieren Sie die udev-Regeln von libmtp-common und libmtp-runtime und schließen Sie das Telefon dann neu an.</translation>
    </message>
</context>
<context>
    <name>ByteCount</name>
    <message>
        <source>%1 KB</source>
        <extracomment>A size in kilobytes (1000 bytes); %1 is the number.</extracomment>
        <translation>%1 KB</translation>
    </message>
    <message>
        <source>%1 MB</source>
        <translation>%1 MB</translation>
    </message>
    <message>
        <source>%1 GB</source>
        <translation>%1 GB</translation>
    </message>
    <message>
        <source>%1 TB</source>
        <translation>%1 TB</translation>
    </message>
    <message>
        <source>%1 PB</source>
        <translation>%1 PB</translation>
    </message>
    <message>
        <source>%1 EB</source>
        <translation>%1 EB</translation>
    </message>
    <message>
        <source>Zero KB</source>
        <extracomment>The size of an empty file or folder.</extracomment>
        <translation>Null KB</translation>
    </message>
    <message numerus="yes">
        <source>%n bytes</source>
        <translation>
            <numerusform>%n Byte</numerusform>
            <numerusform>%n Byte</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Copier</name>
    <message>
        <source>This folder has too many nested folders.</source>
        <translation>Dieser Ordner ist zu tief verschachtelt.</translation>
    </message>
    <message>
        <source>That name already exists. Use %1 to keep both copies.</source>
        <extracomment>%1 is the button that saves in the receiving folder, “Save to computer”.</extracomment>
        <translation>Dieser Name ist schon vergeben. Nutzen Sie „%1“, um beide Kopien zu behalten.</translation>
    </message>
    <message>
        <source>Choose local files %1.</source>
        <extracomment>%1 is &quot;from your file manager&quot;.</extracomment>
        <translation>Wählen Sie lokale Dateien %1.</translation>
    </message>
    <message>
        <source>The copy of %1 was incomplete. Try again.</source>
        <translation>Die Kopie von %1 ist unvollständig. Versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Skipped a symbolic link named %1. Choose the original file.</source>
        <translation>Symbolischen Link %1 übersprungen. Wählen Sie die Originaldatei.</translation>
    </message>
    <message>
        <source>Choose a regular file or folder. Couldn’t read %1.</source>
        <translation>Wählen Sie eine normale Datei oder einen Ordner. %1 konnte nicht gelesen werden.</translation>
    </message>
    <message>
        <source>The folder “%1” is gone. Choose another folder.</source>
        <translation>Der Ordner „%1“ existiert nicht mehr. Wählen Sie einen anderen Ordner.</translation>
    </message>
</context>
<context>
    <name>Eraser</name>
    <message>
        <source>Nothing was deleted.</source>
        <translation>Es wurde nichts gelöscht.</translation>
    </message>
    <message>
        <source>Delete stopped.</source>
        <translation>Löschen gestoppt.</translation>
    </message>
    <message numerus="yes">
        <source>%n of %1 files and folders were deleted; the others are still on your phone.</source>
        <extracomment>%n is how many were deleted, %1 how many there were in all.</extracomment>
        <translation>
            <numerusform>%n von %1 Dateien und Ordnern wurde gelöscht; die übrigen sind noch auf Ihrem Telefon.</numerusform>
            <numerusform>%n von %1 Dateien und Ordnern wurden gelöscht; die übrigen sind noch auf Ihrem Telefon.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Inbox</name>
    <message>
        <source>The receiving folder “%1” is gone. Choose another with Change…</source>
        <translation>Der Empfangsordner „%1“ existiert nicht mehr. Wählen Sie mit „Ändern…“ einen anderen.</translation>
    </message>
    <message>
        <source>“%1”</source>
        <extracomment>%1 is a file name.</extracomment>
        <translation>„%1“</translation>
    </message>
    <message numerus="yes">
        <source>%n shares couldn’t be received: %1. Receive now tries again.</source>
        <extracomment>%1 lists the files by name.</extracomment>
        <translation>
            <numerusform>%n geteilte Datei konnte nicht empfangen werden: %1. „Jetzt empfangen“ versucht es erneut.</numerusform>
            <numerusform>%n geteilte Dateien konnten nicht empfangen werden: %1. „Jetzt empfangen“ versucht es erneut.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n shares were incomplete, the phone is still writing them: %1. They arrive once finished.</source>
        <extracomment>%1 lists the files by name.</extracomment>
        <translation>
            <numerusform>%n geteilte Datei war unvollständig, das Telefon schreibt sie noch: %1. Sie kommt, sobald sie fertig ist.</numerusform>
            <numerusform>%n geteilte Dateien waren unvollständig, das Telefon schreibt sie noch: %1. Sie kommen, sobald sie fertig sind.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Installer</name>
    <message>
        <source>There is already a different Android installer with this name in Downloads.</source>
        <translation>In „Downloads“ liegt schon ein anderes Android-Installationspaket mit diesem Namen.</translation>
    </message>
    <message>
        <source>Refresh Downloads on your phone to check the installer.</source>
        <translation>Aktualisieren Sie „Downloads“ auf Ihrem Telefon, um das Installationspaket zu prüfen.</translation>
    </message>
    <message>
        <source>The installer did not match. Do not open it. Please retry.</source>
        <translation>Das Installationspaket stimmt nicht überein. Öffnen Sie es nicht. Bitte versuchen Sie es erneut.</translation>
    </message>
</context>
<context>
    <name>MTPPhone</name>
    <message>
        <source>The phone returned an unreadable filename.</source>
        <translation>Das Telefon hat einen unlesbaren Dateinamen geliefert.</translation>
    </message>
    <message>
        <source>Finishing on the phone…</source>
        <translation>Wird auf dem Telefon abgeschlossen…</translation>
    </message>
    <message>
        <source>Unlock your phone to make its files available. Ferrily will retry.</source>
        <translation>Entsperren Sie Ihr Telefon, um seine Dateien freizugeben. Ferrily versucht es erneut.</translation>
    </message>
    <message>
        <source>Android phone</source>
        <extracomment>The phone&apos;s name when it does not tell one.</extracomment>
        <translation>Android-Telefon</translation>
    </message>
    <message>
        <source>Unlock your phone to show internal storage. Ferrily will retry.</source>
        <translation>Entsperren Sie Ihr Telefon, um den internen Speicher anzuzeigen. Ferrily versucht es erneut.</translation>
    </message>
    <message>
        <source>Can’t read the folder. Unlock your phone, then refresh or reconnect the cable.</source>
        <translation>Der Ordner ist nicht lesbar. Entsperren Sie Ihr Telefon und aktualisieren Sie dann oder stecken Sie das Kabel neu ein.</translation>
    </message>
    <message>
        <source>Can’t create %1 on the phone. Try the Download folder.</source>
        <translation>%1 kann auf dem Telefon nicht angelegt werden. Versuchen Sie den Ordner „Download“.</translation>
    </message>
    <message>
        <source>Can’t allocate file information.</source>
        <translation>Dateiinformationen können nicht angelegt werden.</translation>
    </message>
    <message>
        <source>Can’t open %1 %2. Check that it’s downloaded and readable.</source>
        <extracomment>%1 is a file name, %2 is &quot;on this computer&quot;.</extracomment>
        <translation>%1 kann %2 nicht geöffnet werden. Prüfen Sie, ob die Datei heruntergeladen und lesbar ist.</translation>
    </message>
    <message>
        <source>Stopped. Check %1 on your phone for a partial copy.</source>
        <translation>Gestoppt. Prüfen Sie, ob von %1 eine Teilkopie auf Ihrem Telefon liegt.</translation>
    </message>
    <message>
        <source>Couldn’t send %1. Check the cable and available storage. Look for a partial copy before retrying.</source>
        <translation>%1 konnte nicht gesendet werden. Prüfen Sie Kabel und freien Speicher. Suchen Sie vor dem nächsten Versuch nach einer Teilkopie.</translation>
    </message>
    <message>
        <source>Sent %1 but couldn’t confirm it. Check your phone.</source>
        <translation>%1 wurde gesendet, aber nicht bestätigt. Prüfen Sie Ihr Telefon.</translation>
    </message>
    <message>
        <source>The size of %1 on your phone doesn’t match. Check the file before using it.</source>
        <translation>Die Größe von %1 auf Ihrem Telefon stimmt nicht. Prüfen Sie die Datei, bevor Sie sie verwenden.</translation>
    </message>
    <message>
        <source>Choose a folder %1 that you can write to.</source>
        <extracomment>%1 is &quot;on this computer&quot;.</extracomment>
        <translation>Wählen Sie einen Ordner %1, in den Sie schreiben dürfen.</translation>
    </message>
    <message>
        <source>Couldn’t copy %1. Check your USB cable and the space %2.</source>
        <extracomment>%1 is a file name, %2 is &quot;on this computer&quot;.</extracomment>
        <translation>%1 konnte nicht kopiert werden. Prüfen Sie das USB-Kabel und den Speicherplatz %2.</translation>
    </message>
    <message>
        <source>The phone disconnected before “%1” was renamed.</source>
        <translation>Das Telefon wurde getrennt, bevor „%1“ umbenannt war.</translation>
    </message>
    <message>
        <source>Your phone refused to rename “%1”. Try another name, or rename it on the phone.</source>
        <translation>Ihr Telefon hat das Umbenennen von „%1“ abgelehnt. Versuchen Sie einen anderen Namen oder benennen Sie es auf dem Telefon um.</translation>
    </message>
    <message>
        <source>The phone disconnected while “%1” was being deleted.</source>
        <translation>Das Telefon wurde getrennt, während „%1“ gelöscht wurde.</translation>
    </message>
    <message>
        <source>Your phone refused to delete “%1”.</source>
        <translation>Ihr Telefon hat das Löschen von „%1“ abgelehnt.</translation>
    </message>
    <message>
        <source>Couldn’t send %1. Check the cable and available storage.</source>
        <translation>%1 konnte nicht gesendet werden. Prüfen Sie Kabel und freien Speicher.</translation>
    </message>
</context>
<context>
    <name>Names</name>
    <message>
        <source>A filename was unsafe to copy.</source>
        <translation>Ein Dateiname ließ sich nicht sicher kopieren.</translation>
    </message>
    <message>
        <source>Too many copies of %1 in this folder.</source>
        <translation>Zu viele Kopien von %1 in diesem Ordner.</translation>
    </message>
</context>
<context>
    <name>Place</name>
    <message>
        <source>Internal storage</source>
        <extracomment>The phone&apos;s whole storage, as a sidebar shortcut and the top of the folder path.</extracomment>
        <translation>Interner Speicher</translation>
    </message>
    <message>
        <source>Music</source>
        <translation>Musik</translation>
    </message>
    <message>
        <source>Screenshots</source>
        <translation>Bildschirmfotos</translation>
    </message>
    <message>
        <source>Camera</source>
        <extracomment>The camera&apos;s photo folder (DCIM/Camera).</extracomment>
        <translation>Kamera</translation>
    </message>
    <message>
        <source>Downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>Pictures</source>
        <translation>Bilder</translation>
    </message>
    <message>
        <source>Movies</source>
        <translation>Filme</translation>
    </message>
    <message>
        <source>Shared files</source>
        <extracomment>The folder where files shared from the phone wait to be received.</extracomment>
        <translation>Geteilte Dateien</translation>
    </message>
</context>
<context>
    <name>Resolve</name>
    <message>
        <source>There’s no %1 folder yet. Open %2 to browse, or drop a file on this shortcut to create the folder.</source>
        <extracomment>%1 is a folder name, %2 the shortcut to the whole storage, “Internal storage”.</extracomment>
        <translation>Es gibt noch keinen Ordner %1. Öffnen Sie „%2“ zum Durchsuchen oder legen Sie eine Datei auf diese Verknüpfung, um den Ordner anzulegen.</translation>
    </message>
</context>
<context>
    <name>Sentences</name>
    <message>
        <source>Copy stopped. Completed files were kept.</source>
        <translation>Kopieren gestoppt. Fertige Dateien wurden behalten.</translation>
    </message>
    <message>
        <source>The phone disconnected. Select your files again.</source>
        <translation>Das Telefon wurde getrennt. Wählen Sie Ihre Dateien erneut aus.</translation>
    </message>
    <message>
        <source>Something went wrong during the copy. Try again.</source>
        <translation>Beim Kopieren ist etwas schiefgegangen. Versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>The contents changed or the phone disconnected. Refresh the folder and try again.</source>
        <translation>Der Inhalt hat sich geändert oder das Telefon wurde getrennt. Aktualisieren Sie den Ordner und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Shorten the filename and try again.</source>
        <translation>Kürzen Sie den Dateinamen und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Delete stopped. Nothing was deleted.</source>
        <translation>Löschen gestoppt. Es wurde nichts gelöscht.</translation>
    </message>
    <message>
        <source>Unlock your phone. If another app is using USB file transfer, quit it. Ferrily will retry.</source>
        <translation>Entsperren Sie Ihr Telefon. Beenden Sie jede andere App, die die USB-Dateiübertragung nutzt. Ferrily versucht es erneut.</translation>
    </message>
</context>
<context>
    <name>Share</name>
    <message>
        <source>The copy of %1 didn’t match the original. Reconnect to retry.</source>
        <translation>Die Kopie von %1 stimmt nicht mit dem Original überein. Verbinden Sie neu, um es erneut zu versuchen.</translation>
    </message>
    <message>
        <source>Unable to mark this download for safety checks %1. Check Downloads access.</source>
        <extracomment>%1 is &quot;on this computer&quot;.</extracomment>
        <translation>Dieser Download kann nicht für die Sicherheitsprüfungen %1 markiert werden. Prüfen Sie den Zugriff auf „Downloads“.</translation>
    </message>
</context>
<context>
    <name>Words</name>
    <message>
        <source>this computer</source>
        <extracomment>The user&apos;s computer, as the subject or after &quot;than&quot; (&quot;newer than this computer&quot;).</extracomment>
        <translation>dieser Computer</translation>
    </message>
    <message>
        <source>on this computer</source>
        <extracomment>Where a file is: &quot;Can’t open photo.jpg on this computer.&quot;</extracomment>
        <translation>auf diesem Computer</translation>
    </message>
    <message>
        <source>to this computer</source>
        <extracomment>Where files go: &quot;Copying to this computer&quot;, &quot;send a file to this computer&quot;.</extracomment>
        <translation>auf diesen Computer</translation>
    </message>
    <message>
        <source>your file manager</source>
        <extracomment>The desktop&apos;s file manager (Files, Dolphin, Thunar…), standing alone.</extracomment>
        <translation>Ihr Dateimanager</translation>
    </message>
    <message>
        <source>from your file manager</source>
        <extracomment>Where dragged files come from: &quot;Choose local files from your file manager.&quot;</extracomment>
        <translation>aus Ihrem Dateimanager</translation>
    </message>
    <message>
        <source>to your file manager</source>
        <extracomment>Where files dragged out of the window go: &quot;Copying to your file manager&quot;.</extracomment>
        <translation>in Ihren Dateimanager</translation>
    </message>
    <message>
        <source>Show in Folder</source>
        <extracomment>Button: opens the folder of the last saved files in the file manager.</extracomment>
        <translation>Im Ordner zeigen</translation>
    </message>
    <message>
        <source>Save to computer</source>
        <extracomment>Button: saves the selected phone files in the receiving folder. Keep it short.</extracomment>
        <translation>Auf Computer speichern</translation>
    </message>
    <message>
        <source>Receive on this computer</source>
        <extracomment>Title of the panel and preferences section about receiving shared files.</extracomment>
        <translation>Auf diesem Computer empfangen</translation>
    </message>
    <message>
        <source>Drag files or folders from your file manager.</source>
        <extracomment>Shown in an empty phone folder, under &quot;Drop files here&quot;.</extracomment>
        <translation>Ziehen Sie Dateien oder Ordner aus Ihrem Dateimanager hierher.</translation>
    </message>
    <message>
        <source>Drag files between your file manager and any folder on your phone.</source>
        <extracomment>A step of the getting-started guide.</extracomment>
        <translation>Ziehen Sie Dateien zwischen Ihrem Dateimanager und einem beliebigen Ordner auf Ihrem Telefon.</translation>
    </message>
    <message>
        <source>Ctrl+%1</source>
        <extracomment>A keyboard shortcut in a help text; %1 is the key, e.g. R or ↑.</extracomment>
        <translation>Strg+%1</translation>
    </message>
    <message>
        <source>Your file manager’s phone service, %1 (process %2), is using your phone. Eject the phone in the file manager. Ferrily will retry.</source>
        <extracomment>%1 is a program name such as gvfsd-mtp, %2 its process id.</extracomment>
        <translation>Der Telefondienst Ihres Dateimanagers, %1 (Prozess %2), verwendet Ihr Telefon. Werfen Sie das Telefon im Dateimanager aus. Ferrily versucht es erneut.</translation>
    </message>
    <message>
        <source>Your file manager or a photo importer is using your phone. Eject the phone in the file manager, or quit the importer. Ferrily will retry.</source>
        <extracomment>Some program of the desktop holds the phone, but which one could not be seen.</extracomment>
        <translation>Ihr Dateimanager oder ein Foto-Import verwendet Ihr Telefon. Werfen Sie das Telefon im Dateimanager aus oder beenden Sie den Import. Ferrily versucht es erneut.</translation>
    </message>
    <message>
        <source>Another program, %1 (process %2), is using your phone. Quit it, and Ferrily will retry when it lets go.</source>
        <extracomment>%1 is a program name, %2 its process id.</extracomment>
        <translation>Ein anderes Programm, %1 (Prozess %2), verwendet Ihr Telefon. Beenden Sie es; sobald es das Telefon freigibt, versucht Ferrily es erneut.</translation>
    </message>
    <message>
        <source>Reconnect USB if your file manager’s phone service blocks access</source>
        <extracomment>Preferences switch: may Ferrily reset the USB connection to take the phone back?</extracomment>
        <translation>USB neu verbinden, wenn der Telefondienst des Dateimanagers den Zugriff blockiert</translation>
    </message>
    <message>
        <source>Reconnecting can interrupt an import in your file manager or photo app. Closing this window keeps Ferrily in the tray. Quitting stops transfers.</source>
        <extracomment>Note under the reconnect switch, on a desktop with a tray icon.</extracomment>
        <translation>Neu verbinden kann einen Import im Dateimanager oder in einer Foto-App unterbrechen. Beim Schließen des Fensters bleibt Ferrily im Infobereich. Beenden stoppt Übertragungen.</translation>
    </message>
    <message>
        <source>Reconnecting can interrupt an import in your file manager or photo app. Closing this window quits Ferrily. Quitting stops transfers.</source>
        <extracomment>Note under the reconnect switch, on a desktop without a tray: closing the window quits.</extracomment>
        <translation>Neu verbinden kann einen Import im Dateimanager oder in einer Foto-App unterbrechen. Schließen des Fensters beendet Ferrily. Beenden stoppt Übertragungen.</translation>
    </message>
    <message>
        <source>Your file manager’s phone service, %1 (process %2), took your phone back after Ferrily reset its USB connection. Eject the phone in the file manager. Ferrily will retry.</source>
        <extracomment>%1 is a program name such as gvfsd-mtp, %2 its process id.</extracomment>
        <translation>Der Telefondienst Ihres Dateimanagers, %1 (Prozess %2), hat Ihr Telefon wieder übernommen, nachdem Ferrily seine USB-Verbindung zurückgesetzt hat. Werfen Sie das Telefon im Dateimanager aus. Ferrily versucht es erneut.</translation>
    </message>
    <message>
        <source>Your file manager took your phone back after Ferrily reset its USB connection. Eject the phone in the file manager. Ferrily will retry.</source>
        <translation>Ihr Dateimanager hat Ihr Telefon wieder übernommen, nachdem Ferrily seine USB-Verbindung zurückgesetzt hat. Werfen Sie das Telefon im Dateimanager aus. Ferrily versucht es erneut.</translation>
    </message>
</context>
<context>
    <name>ferrily::Model</name>
    <message>
        <source>On your phone, use Share → Ferrily to send a file %1.</source>
        <extracomment>%1 is &quot;to this computer&quot;.</extracomment>
        <translation>Tippen Sie auf dem Telefon auf Teilen → Ferrily, um eine Datei %1 zu senden.</translation>
    </message>
    <message>
        <source>Sending Android update</source>
        <translation>Android-Update wird gesendet</translation>
    </message>
    <message>
        <source>Installer verified. On Android, tap Files → Downloads → %1, approve, then open Ferrily.</source>
        <extracomment>%1 is the installer&apos;s file name.</extracomment>
        <translation>Installationspaket geprüft. Tippen Sie unter Android auf Dateien → Downloads → %1, bestätigen Sie und öffnen Sie dann Ferrily.</translation>
    </message>
    <message>
        <source>Connect a phone to check its version</source>
        <translation>Verbinden Sie ein Telefon, um die Version zu prüfen</translation>
    </message>
    <message>
        <source>Installer copied · open it on your phone</source>
        <translation>Installationspaket kopiert · auf dem Telefon öffnen</translation>
    </message>
    <message>
        <source>Open Ferrily on your phone to check</source>
        <translation>Zum Prüfen Ferrily auf dem Telefon öffnen</translation>
    </message>
    <message>
        <source>Android 1.7 · up to date</source>
        <translation>Android 1.7 · aktuell</translation>
    </message>
    <message>
        <source>Android 1.%1 · 1.7 available</source>
        <translation>Android 1.%1 · 1.7 verfügbar</translation>
    </message>
    <message>
        <source>Android build %1 · newer than %2</source>
        <extracomment>%1 is the phone app&apos;s build number, %2 is &quot;this computer&quot;.</extracomment>
        <translation>Android-Build %1 · neuer als %2</translation>
    </message>
    <message>
        <source>Android build %1 · 1.7 available</source>
        <translation>Android-Build %1 · 1.7 verfügbar</translation>
    </message>
    <message>
        <source>Waiting for USB</source>
        <translation>Warten auf USB</translation>
    </message>
    <message>
        <source>Multiple phones</source>
        <translation>Mehrere Telefone</translation>
    </message>
    <message>
        <source>USB connected</source>
        <translation>USB verbunden</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>Verbinden…</translation>
    </message>
    <message>
        <source>Waiting for access</source>
        <translation>Warten auf Zugriff</translation>
    </message>
    <message>
        <source>No USB permission</source>
        <translation>Keine USB-Berechtigung</translation>
    </message>
    <message>
        <source>Connect your unlocked phone with a USB-C data cable.</source>
        <translation>Schließen Sie Ihr entsperrtes Telefon mit einem USB-C-Datenkabel an.</translation>
    </message>
    <message>
        <source>Cable disconnected during a copy. Check for incomplete files on your phone.</source>
        <translation>Kabel beim Kopieren getrennt. Prüfen Sie Ihr Telefon auf unvollständige Dateien.</translation>
    </message>
    <message>
        <source>Leave just one phone connected.</source>
        <translation>Lassen Sie nur ein Telefon verbunden.</translation>
    </message>
    <message>
        <source>Unlock your phone and select File transfer / Android Auto under USB preferences.</source>
        <translation>Entsperren Sie Ihr Telefon und wählen Sie in den USB-Einstellungen „Dateiübertragung / Android Auto“.</translation>
    </message>
    <message>
        <source>Keep the phone unlocked while Ferrily opens its storage.</source>
        <translation>Lassen Sie das Telefon entsperrt, während Ferrily den Speicher öffnet.</translation>
    </message>
    <message>
        <source>This folder already has “%1”. Choose another name.</source>
        <translation>In diesem Ordner gibt es „%1“ schon. Wählen Sie einen anderen Namen.</translation>
    </message>
    <message>
        <source>Nothing was deleted: “%1” holds shares on their way %2. Receive them first, then try again.</source>
        <extracomment>%1 is a folder name, %2 is &quot;to this computer&quot;.</extracomment>
        <translation>Es wurde nichts gelöscht: „%1“ enthält geteilte Dateien, die %2 übertragen werden. Empfangen Sie sie zuerst und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>“%1” holds shares on their way %2. Receive them first, then try again.</source>
        <extracomment>%1 is a folder name, %2 is &quot;to this computer&quot;.</extracomment>
        <translation>„%1“ enthält geteilte Dateien, die %2 übertragen werden. Empfangen Sie sie zuerst und versuchen Sie es dann erneut.</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Deleted “%1”</source>
        <translation>„%1“ gelöscht</translation>
    </message>
    <message numerus="yes">
        <source>Deleted %n items</source>
        <translation>
            <numerusform>%n Objekt gelöscht</numerusform>
            <numerusform>%n Objekte gelöscht</numerusform>
        </translation>
    </message>
    <message>
        <source>Deleting from phone</source>
        <translation>Löschen auf dem Telefon</translation>
    </message>
    <message>
        <source>No new shares. Select files on your phone and tap Share → Ferrily.</source>
        <translation>Keine neuen geteilten Dateien. Wählen Sie Dateien auf dem Telefon und tippen Sie auf Teilen → Ferrily.</translation>
    </message>
    <message>
        <source>Can’t check phone shares. Unlock the phone and reconnect.</source>
        <translation>Geteilte Dateien auf dem Telefon sind nicht prüfbar. Entsperren Sie das Telefon und verbinden Sie neu.</translation>
    </message>
    <message>
        <source>Receiving in %1</source>
        <translation>Empfangen in %1</translation>
    </message>
    <message numerus="yes">
        <source>%n files copied</source>
        <translation>
            <numerusform>%n Datei kopiert</numerusform>
            <numerusform>%n Dateien kopiert</numerusform>
        </translation>
    </message>
    <message>
        <source>Folder copied</source>
        <translation>Ordner kopiert</translation>
    </message>
    <message>
        <source>Kept both copies</source>
        <translation>Beide Kopien behalten</translation>
    </message>
    <message>
        <source>Not marked: this drive keeps no file attributes</source>
        <translation>Nicht markiert: Dieses Laufwerk speichert keine Dateiattribute</translation>
    </message>
    <message>
        <source>Copying files over USB</source>
        <extracomment>Why the computer must not sleep, as the desktop shows it.</extracomment>
        <translation>Dateien werden über USB kopiert</translation>
    </message>
    <message>
        <source>Reconnect the phone and try again.</source>
        <translation>Verbinden Sie das Telefon neu und versuchen Sie es erneut.</translation>
    </message>
    <message>
        <source>Copying %1</source>
        <extracomment>%1 is &quot;to this computer&quot; or &quot;to your file manager&quot;.</extracomment>
        <translation>Kopieren %1</translation>
    </message>
    <message>
        <source>Copy here</source>
        <translation>Hierher kopieren</translation>
    </message>
    <message>
        <source>Saving to %1</source>
        <translation>Speichern in %1</translation>
    </message>
    <message>
        <source>Sending to phone</source>
        <translation>Senden an Telefon</translation>
    </message>
    <message>
        <source>Copy to %1</source>
        <translation>In %1 kopieren</translation>
    </message>
    <message>
        <source>Receive here</source>
        <translation>Hier empfangen</translation>
    </message>
    <message>
        <source>Stopping…</source>
        <translation>Wird gestoppt…</translation>
    </message>
    <message>
        <source>Resumed where the last copy stopped</source>
        <translation>Dort fortgesetzt, wo die letzte Kopie endete</translation>
    </message>
    <message numerus="yes">
        <source>Import %Ln new photos and videos…</source>
        <translation>
            <numerusform>%Ln neues Foto oder Video importieren …</numerusform>
            <numerusform>%Ln neue Fotos und Videos importieren …</numerusform>
        </translation>
    </message>
    <message>
        <source>Import here</source>
        <translation>Hierhin importieren</translation>
    </message>
    <message>
        <source>The record of earlier imports from %1 couldn’t be read and was set aside. Photos already in the import folder are still skipped.</source>
        <translation>Die Liste früherer Importe von %1 war nicht lesbar und wurde beiseitegelegt. Fotos, die schon im Importordner sind, werden weiterhin übersprungen.</translation>
    </message>
    <message>
        <source>No new photos or videos on %1</source>
        <translation>Keine neuen Fotos oder Videos auf %1</translation>
    </message>
    <message>
        <source>Importing from %1</source>
        <translation>Import von %1</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message numerus="yes">
        <source>%Ln photos and videos imported</source>
        <translation>
            <numerusform>%Ln Foto oder Video importiert</numerusform>
            <numerusform>%Ln Fotos und Videos importiert</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln were already here</source>
        <translation>
            <numerusform>%Ln war schon da</numerusform>
            <numerusform>%Ln waren schon da</numerusform>
        </translation>
    </message>
    <message>
        <source>That name can’t be used on the phone. Leave out / %1, and don’t use “.” or “..” alone.</source>
        <extracomment>%1 lists the characters the phone refuses besides the slash.</extracomment>
        <translation>Dieser Name geht auf dem Telefon nicht. Lassen Sie / %1 weg und verwenden Sie „.“ oder „..“ nicht allein.</translation>
    </message>
    <message>
        <source>Renamed for the phone</source>
        <translation>Für das Telefon umbenannt</translation>
    </message>
    <message>
        <source>Names changed to work %1</source>
        <translation>Namen geändert, damit sie %1 funktionieren</translation>
    </message>
</context>
</TS>
