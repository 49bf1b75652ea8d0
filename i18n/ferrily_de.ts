<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppDelegate</name>
    <message>
        <source>A copy is still in progress</source>
        <translation>Es wird noch kopiert</translation>
    </message>
    <message>
        <source>Wait for the transfer to finish to avoid an incomplete copy. To stop it, click Stop in the window.</source>
        <translation>Warten Sie, bis die Übertragung fertig ist, damit keine unvollständige Kopie entsteht. Zum Abbrechen klicken Sie im Fenster auf „Stopp“.</translation>
    </message>
    <message>
        <source>Keep copying</source>
        <translation>Weiter kopieren</translation>
    </message>
</context>
<context>
    <name>DesktopMenus</name>
    <message>
        <source>Send to phone…</source>
        <translation>An Telefon senden …</translation>
    </message>
    <message>
        <source>Save as…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>New Folder…</source>
        <translation>Neuer Ordner …</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen …</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Löschen …</translation>
    </message>
    <message>
        <source>Copy Name</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Sort by Name</source>
        <translation>Nach Name sortieren</translation>
    </message>
    <message>
        <source>Sort by Modified</source>
        <translation>Nach Änderungsdatum sortieren</translation>
    </message>
    <message>
        <source>Sort by Size</source>
        <translation>Nach Größe sortieren</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Zurück</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>Vorwärts</translation>
    </message>
</context>
<context>
    <name>Drag</name>
    <message>
        <source>Reconnect the phone and try again.</source>
        <translation>Verbinden Sie das Telefon neu und versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <source>The copy failed.</source>
        <translation>Das Kopieren ist fehlgeschlagen.</translation>
    </message>
    <message>
        <source>phone file</source>
        <translation>Telefondatei</translation>
    </message>
    <message>
        <source>Ferrily could not prepare the files for the drop.</source>
        <translation>Ferrily konnte die Dateien nicht zum Ablegen vorbereiten.</translation>
    </message>
    <message>
        <source>The drop target could not wait for this copy. Use Save as… instead.</source>
        <translation>Das Ziel konnte nicht auf diese Kopie warten. Nutzen Sie stattdessen „Speichern unter …“.</translation>
    </message>
    <message>
        <source>Copied for the drop</source>
        <translation>Zum Ablegen kopiert</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <source>%1 at %2</source>
        <translation>%1 um %2</translation>
    </message>
    <message>
        <source>Folder</source>
        <translation>Ordner</translation>
    </message>
    <message>
        <source>File</source>
        <translation>Datei</translation>
    </message>
    <message>
        <source>Sorted ascending</source>
        <translation>Aufsteigend sortiert</translation>
    </message>
    <message>
        <source>Sorted descending</source>
        <translation>Absteigend sortiert</translation>
    </message>
</context>
<context>
    <name>FileManager</name>
    <message>
        <source>No file manager could open %1.</source>
        <translation>Kein Dateimanager konnte %1 öffnen.</translation>
    </message>
    <message>
        <source>No program could open %1.</source>
        <translation>Kein Programm konnte %1 öffnen.</translation>
    </message>
</context>
<context>
    <name>SoundSwitch</name>
    <message>
        <source>Sound off</source>
        <translation>Ton aus</translation>
    </message>
    <message>
        <source>Sound on</source>
        <translation>Ton an</translation>
    </message>
</context>
<context>
    <name>ferrily::Announcer</name>
    <message>
        <source>Files received</source>
        <translation>Dateien empfangen</translation>
    </message>
    <message>
        <source>Copy stopped</source>
        <translation>Kopieren abgebrochen</translation>
    </message>
    <message>
        <source>Copy failed</source>
        <translation>Kopieren fehlgeschlagen</translation>
    </message>
    <message>
        <source>Copy finished</source>
        <translation>Kopieren abgeschlossen</translation>
    </message>
    <message>
        <source>%1 received</source>
        <extracomment>%1 is the name of the one file received.</extracomment>
        <translation>%1 empfangen</translation>
    </message>
</context>
<context>
    <name>ferrily::AppDelegate</name>
    <message>
        <source>About Ferrily</source>
        <translation>Über Ferrily</translation>
    </message>
    <message>
        <source>Preferences…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quick Start</source>
        <translation>Schnellstart</translation>
    </message>
    <message>
        <source>Hide Ferrily</source>
        <translation>Ferrily ausblenden</translation>
    </message>
    <message>
        <source>Quit Ferrily</source>
        <translation>Ferrily beenden</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Show Ferrily</source>
        <translation>Ferrily anzeigen</translation>
    </message>
    <message>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <source>Waiting for USB</source>
        <translation>Warten auf USB</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Play Sounds</source>
        <translation>Töne abspielen</translation>
    </message>
    <message>
        <source>Ferrily • Android USB transfer</source>
        <translation>Ferrily • Android-Übertragung per USB</translation>
    </message>
    <message>
        <source>%1 · USB connected</source>
        <translation>%1 · USB verbunden</translation>
    </message>
    <message>
        <source>View</source>
        <translation>Darstellung</translation>
    </message>
    <message>
        <source>Import from Phone…</source>
        <translation>Vom Telefon importieren …</translation>
    </message>
    <message>
        <source>Ferrily %1
Android USB transfer

Free software under the GNU General Public License, version 3 or later.</source>
        <translation>Ferrily %1
Android-Übertragung per USB

Freie Software unter der GNU General Public License, Version 3 oder neuer.</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>&amp;Bearbeiten</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>&amp;Ansicht</translation>
    </message>
    <message>
        <source>&amp;Go</source>
        <translation>&amp;Gehe zu</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Hilfe</translation>
    </message>
</context>
<context>
    <name>ferrily::Breadcrumb</name>
    <message>
        <source>Reading…</source>
        <translation>Wird gelesen …</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <extracomment>While a folder is read: how many of its items have arrived so far.</extracomment>
        <translation>%1 von %2</translation>
    </message>
    <message numerus="yes">
        <source>%Ln items</source>
        <translation>
            <numerusform>%Ln Objekt</numerusform>
            <numerusform>%Ln Objekte</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ferrily::Content</name>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>ferrily::DesktopNotifier</name>
    <message>
        <source>Show Ferrily</source>
        <translation>Ferrily anzeigen</translation>
    </message>
</context>
<context>
    <name>ferrily::FileList</name>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
</context>
<context>
    <name>ferrily::FileMenu</name>
    <message>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Save as…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>New Folder…</source>
        <translation>Neuer Ordner …</translation>
    </message>
    <message>
        <source>Rename…</source>
        <translation>Umbenennen …</translation>
    </message>
    <message>
        <source>Delete…</source>
        <translation>Löschen …</translation>
    </message>
    <message>
        <source>Copy Name</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <source>Save to %1</source>
        <translation>In „%1“ speichern</translation>
    </message>
    <message>
        <source>Copy Names</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <source>Delete “%1” from your phone?</source>
        <translation>„%1“ vom Telefon löschen?</translation>
    </message>
    <message numerus="yes">
        <source>Delete %Ln items from your phone?</source>
        <translation>
            <numerusform>%Ln Objekt vom Telefon löschen?</numerusform>
            <numerusform>%Ln Objekte vom Telefon löschen?</numerusform>
        </translation>
    </message>
    <message>
        <source>Your phone has no trash, so this can’t be undone.</source>
        <translation>Ihr Telefon hat keinen Papierkorb, das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Everything in it is deleted too. Your phone has no trash, so this can’t be undone.</source>
        <translation>Sein ganzer Inhalt wird mitgelöscht. Ihr Telefon hat keinen Papierkorb, das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Folders are deleted with everything in them. Your phone has no trash, so this can’t be undone.</source>
        <translation>Ordner werden mit ihrem ganzen Inhalt gelöscht. Ihr Telefon hat keinen Papierkorb, das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <source>Delete from Phone</source>
        <translation>Vom Telefon löschen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>ferrily::Files</name>
    <message>
        <source>Go up one folder  %1</source>
        <translation>Einen Ordner nach oben  %1</translation>
    </message>
    <message>
        <source>Filter folder</source>
        <translation>Ordner filtern</translation>
    </message>
    <message>
        <source>New folder  %1</source>
        <translation>Neuer Ordner  %1</translation>
    </message>
    <message>
        <source>Refresh  %1</source>
        <translation>Aktualisieren  %1</translation>
    </message>
    <message>
        <source>Send to phone</source>
        <translation>An Telefon senden</translation>
    </message>
    <message>
        <source>Save as…</source>
        <translation>Speichern unter …</translation>
    </message>
    <message>
        <source>Choose a different folder for this copy</source>
        <translation>Einen anderen Ordner für diese Kopie wählen</translation>
    </message>
    <message>
        <source>Reading files…</source>
        <translation>Dateien werden gelesen …</translation>
    </message>
    <message>
        <source>No matching files</source>
        <translation>Keine passenden Dateien</translation>
    </message>
    <message>
        <source>Drop files here</source>
        <translation>Dateien hier ablegen</translation>
    </message>
    <message>
        <source>Save selected files in %1</source>
        <translation>Ausgewählte Dateien in %1 speichern</translation>
    </message>
    <message numerus="yes">
        <source>%Ln selected</source>
        <translation>
            <numerusform>%Ln ausgewählt</numerusform>
            <numerusform>%Ln ausgewählt</numerusform>
        </translation>
    </message>
    <message>
        <source>Installer copied</source>
        <translation>Installer kopiert</translation>
    </message>
    <message>
        <source>Android app…</source>
        <translation>Android-App …</translation>
    </message>
    <message>
        <source>Up</source>
        <translation>Nach oben</translation>
    </message>
    <message>
        <source>Clear filter</source>
        <translation>Filter leeren</translation>
    </message>
    <message>
        <source>New folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>Refresh</source>
        <translation>Neu laden</translation>
    </message>
    <message>
        <source>Files</source>
        <translation>Dateien</translation>
    </message>
</context>
<context>
    <name>ferrily::ImportDialog</name>
    <message>
        <source>Into:</source>
        <translation>Nach:</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
    <message>
        <source>Sort into month folders (%1)</source>
        <extracomment>The example is the year and month folders, as they are named.</extracomment>
        <translation>In Monatsordner sortieren (%1)</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>Importieren</translation>
    </message>
    <message numerus="yes">
        <source>%Ln new photos and videos</source>
        <translation>
            <numerusform>%Ln neues Foto oder Video</numerusform>
            <numerusform>%Ln neue Fotos und Videos</numerusform>
        </translation>
    </message>
    <message>
        <source>Taken on %1</source>
        <translation>Aufgenommen am %1</translation>
    </message>
    <message>
        <source>Taken from %1 to %2</source>
        <translation>Aufgenommen vom %1 bis %2</translation>
    </message>
    <message>
        <source>From %1 and their subfolders on the phone. Change the list in Preferences.</source>
        <extracomment>%1 is the list of phone folders, such as “DCIM, Pictures, Movies”.</extracomment>
        <translation>Aus %1 und deren Unterordnern auf dem Telefon. Die Liste lässt sich in den Einstellungen ändern.</translation>
    </message>
    <message>
        <source>Import from %1</source>
        <extracomment>The dialog&apos;s title; %1 is the phone&apos;s name.</extracomment>
        <translation>Von %1 importieren</translation>
    </message>
</context>
<context>
    <name>ferrily::ImportSources</name>
    <message>
        <source>Import photos from</source>
        <translation>Fotos importieren aus</translation>
    </message>
    <message>
        <source>Phone folders, separated by commas; their subfolders are included.</source>
        <translation>Ordner auf dem Telefon, durch Kommas getrennt; ihre Unterordner gehören dazu.</translation>
    </message>
</context>
<context>
    <name>ferrily::NameDialog</name>
    <message>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <source>New name for “%1”:</source>
        <translation>Neuer Name für „%1“:</translation>
    </message>
    <message>
        <source>Name of the new folder in “%1”:</source>
        <translation>Name des neuen Ordners in „%1“:</translation>
    </message>
    <message>
        <source>Create</source>
        <translation>Erstellen</translation>
    </message>
</context>
<context>
    <name>ferrily::Offline</name>
    <message>
        <source>Getting started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <source>Select File transfer</source>
        <translation>Dateiübertragung wählen</translation>
    </message>
    <message>
        <source>If prompted, tap the USB notification on Android and choose File transfer. Use a cable that supports data.</source>
        <translation>Tippen Sie, falls gefragt, auf Android auf die USB-Benachrichtigung und wählen Sie „Dateiübertragung“. Nutzen Sie ein Kabel, das Daten überträgt.</translation>
    </message>
    <message>
        <source>Drag files in either direction</source>
        <translation>Dateien in beide Richtungen ziehen</translation>
    </message>
    <message>
        <source>Choose Share → Ferrily. Your files go to the receiving folder %1.</source>
        <translation>Wählen Sie „Teilen“ → Ferrily. Ihre Dateien landen im Empfangsordner %1.</translation>
    </message>
    <message>
        <source>Send from your phone</source>
        <translation>Vom Telefon senden</translation>
    </message>
    <message>
        <source>No internet or debugging needed.</source>
        <translation>Ohne Internet und ohne Debugging.</translation>
    </message>
    <message>
        <source>Direct USB transfer   ·   Works offline</source>
        <translation>Direkt per USB   ·   Funktioniert offline</translation>
    </message>
    <message>
        <source>Connect your Android phone</source>
        <translation>Android-Telefon verbinden</translation>
    </message>
</context>
<context>
    <name>ferrily::Options</name>
    <message>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
    <message>
        <source>Android app %1</source>
        <translation>Android-App %1</translation>
    </message>
    <message>
        <source>Automatically receive phone shares</source>
        <translation>Vom Telefon Geteiltes automatisch empfangen</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
    <message>
        <source>Use Downloads</source>
        <translation>Downloads nutzen</translation>
    </message>
    <message>
        <source>Phone connected</source>
        <translation>Telefon verbunden</translation>
    </message>
    <message>
        <source>Files received</source>
        <translation>Dateien empfangen</translation>
    </message>
    <message>
        <source>Show this window when a phone connects</source>
        <translation>Fenster zeigen, wenn ein Telefon verbunden wird</translation>
    </message>
    <message>
        <source>Notify when files arrive or a long copy ends</source>
        <translation>Melden, wenn Dateien ankommen oder lange Kopien enden</translation>
    </message>
    <message>
        <source>Android app</source>
        <translation>Android-App</translation>
    </message>
    <message>
        <source>Open the APK in Downloads on the phone, approve installation, then open Ferrily. Versions before 1.4 can’t report their version.</source>
        <translation>Öffnen Sie auf dem Telefon die APK in „Downloads“, erlauben Sie die Installation und öffnen Sie dann Ferrily. Versionen vor 1.4 melden ihre Version nicht.</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <source>Fart</source>
        <extracomment>A playful tone name; any short funny word for a rude noise fits.</extracomment>
        <translation>Pups</translation>
    </message>
    <message>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <source>Pop</source>
        <translation>Plopp</translation>
    </message>
    <message>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <source>Play sound</source>
        <translation>Ton abspielen</translation>
    </message>
    <message>
        <source>Play the sound for “%1”</source>
        <translation>Ton für „%1“ abspielen</translation>
    </message>
    <message>
        <source>Verify installer</source>
        <translation>Installer prüfen</translation>
    </message>
    <message>
        <source>Copy installer</source>
        <translation>Installer kopieren</translation>
    </message>
    <message>
        <source>This copy of Ferrily came without the Android installer.</source>
        <translation>Diese Ferrily-Kopie enthält keinen Android-Installer.</translation>
    </message>
</context>
<context>
    <name>ferrily::PictureViews</name>
    <message>
        <source>Show as Icons</source>
        <translation>Als Symbole</translation>
    </message>
    <message>
        <source>Show as icons</source>
        <translation>Als Symbole anzeigen</translation>
    </message>
    <message>
        <source>Show Picture</source>
        <translation>Bild zeigen</translation>
    </message>
</context>
<context>
    <name>ferrily::Receiver</name>
    <message>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
    <message>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Automatically receive new phone shares</source>
        <translation>Neues vom Telefon automatisch empfangen</translation>
    </message>
    <message>
        <source>Checking…</source>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Receive now</source>
        <translation>Jetzt empfangen</translation>
    </message>
</context>
<context>
    <name>ferrily::SendDialog</name>
    <message>
        <source>&amp;Open</source>
        <translation>&amp;Öffnen</translation>
    </message>
</context>
<context>
    <name>ferrily::Side</name>
    <message>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
    <message>
        <source>ON YOUR PHONE</source>
        <translation>AUF DEM TELEFON</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Open Orvel website</source>
        <translation>Website von Orvel öffnen</translation>
    </message>
    <message>
        <source>Visit Orvel</source>
        <translation>Orvel besuchen</translation>
    </message>
    <message>
        <source>Quillet</source>
        <extracomment>The maker&apos;s signature, a name.</extracomment>
        <translation>Quillet</translation>
    </message>
    <message>
        <source>Connect your phone first</source>
        <translation>Verbinden Sie zuerst Ihr Telefon</translation>
    </message>
    <message>
        <source>Open or drop files into /%1</source>
        <extracomment>A sidebar shortcut&apos;s tooltip; %1 is its folder&apos;s path on the phone.</extracomment>
        <translation>Öffnen oder Dateien ablegen in /%1</translation>
    </message>
    <message>
        <source>%1 free of %2</source>
        <translation>%1 von %2 frei</translation>
    </message>
    <message>
        <source>Android phone</source>
        <translation>Android-Telefon</translation>
    </message>
</context>
<context>
    <name>ferrily::SoundSwitch</name>
    <message>
        <source>Transfer sounds</source>
        <translation>Übertragungstöne</translation>
    </message>
    <message>
        <source>Play a different sound for connection and delivery</source>
        <translation>Eigene Töne für Verbinden und Empfangen abspielen</translation>
    </message>
</context>
<context>
    <name>ferrily::StatusBar</name>
    <message>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <source>%1%</source>
        <extracomment>A copy&apos;s progress in percent.</extracomment>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>ferrily::Window</name>
    <message>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
</context>
</TS>
