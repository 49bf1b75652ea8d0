<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppDelegate</name>
    <message>
        <location filename="../app/app_delegate.cpp" line="39"/>
        <source>A copy is still in progress</source>
        <translation>Es wird noch kopiert</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="41"/>
        <source>Wait for the transfer to finish to avoid an incomplete copy. To stop it, click Stop in the window.</source>
        <translation>Warten Sie, bis die Übertragung fertig ist, damit keine unvollständige Kopie entsteht. Zum Abbrechen klicken Sie im Fenster auf „Stopp“.</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="45"/>
        <source>Keep copying</source>
        <translation>Weiter kopieren</translation>
    </message>
</context>
<context>
    <name>Drag</name>
    <message>
        <location filename="../app/drag.cpp" line="41"/>
        <source>Reconnect the phone and try again.</source>
        <translation>Verbinden Sie das Telefon neu und versuchen Sie es noch einmal.</translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="156"/>
        <source>The copy failed.</source>
        <translation>Das Kopieren ist fehlgeschlagen.</translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="171"/>
        <source>phone file</source>
        <translation>Telefondatei</translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="322"/>
        <source>Ferrily could not prepare the files for the drop.</source>
        <translation>Ferrily konnte die Dateien nicht zum Ablegen vorbereiten.</translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="343"/>
        <source>The drop target could not wait for this copy. Use Save as… instead.</source>
        <translation>Das Ziel konnte nicht auf diese Kopie warten. Nutzen Sie stattdessen „Sichern unter …“.</translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="346"/>
        <source>Copying %1</source>
        <translation>Kopieren %1</translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="364"/>
        <source>Copied for the drop</source>
        <translation>Zum Ablegen kopiert</translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <location filename="../app/file_table_model.cpp" line="124"/>
        <source>%1 at %2</source>
        <translation>%1 um %2</translation>
    </message>
</context>
<context>
    <name>FileManager</name>
    <message>
        <location filename="../app/file_manager.cpp" line="85"/>
        <source>No file manager could open %1.</source>
        <translation>Kein Dateimanager konnte %1 öffnen.</translation>
    </message>
    <message>
        <location filename="../app/file_manager.cpp" line="102"/>
        <source>No program could open %1.</source>
        <translation>Kein Programm konnte %1 öffnen.</translation>
    </message>
</context>
<context>
    <name>SoundSwitch</name>
    <message>
        <location filename="../app/sound_switch.cpp" line="31"/>
        <source>Sound off</source>
        <translation>Ton aus</translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="32"/>
        <source>Sound on</source>
        <translation>Ton an</translation>
    </message>
</context>
<context>
    <name>ferrily::Announcer</name>
    <message>
        <location filename="../app/announcer.cpp" line="77"/>
        <source>Files received</source>
        <translation>Dateien empfangen</translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="82"/>
        <source>Copy stopped</source>
        <translation>Kopieren abgebrochen</translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="85"/>
        <source>Copy failed</source>
        <translation>Kopieren fehlgeschlagen</translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="88"/>
        <source>Copy finished</source>
        <translation>Kopieren abgeschlossen</translation>
    </message>
</context>
<context>
    <name>ferrily::AppDelegate</name>
    <message>
        <location filename="../app/app_delegate.cpp" line="139"/>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="140"/>
        <location filename="../app/app_delegate.cpp" line="141"/>
        <source>About Ferrily</source>
        <translation>Über Ferrily</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="142"/>
        <source>Ferrily %1
Android USB transfer</source>
        <translation>Ferrily %1
Android-Übertragung per USB</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="145"/>
        <location filename="../app/app_delegate.cpp" line="206"/>
        <source>Preferences…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="148"/>
        <location filename="../app/app_delegate.cpp" line="208"/>
        <source>Quick Start</source>
        <translation>Schnellstart</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="151"/>
        <source>Hide Ferrily</source>
        <translation>Ferrily ausblenden</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="160"/>
        <location filename="../app/app_delegate.cpp" line="211"/>
        <source>Quit Ferrily</source>
        <translation>Ferrily beenden</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="164"/>
        <source>Edit</source>
        <translation>Bearbeiten</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="166"/>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="169"/>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="172"/>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="175"/>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="178"/>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="182"/>
        <source>Window</source>
        <translation>Fenster</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="183"/>
        <location filename="../app/app_delegate.cpp" line="197"/>
        <source>Show Ferrily</source>
        <translation>Ferrily zeigen</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="186"/>
        <source>Minimize</source>
        <translation>Minimieren</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="189"/>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="195"/>
        <source>Waiting for USB</source>
        <translation>Warte auf USB</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="199"/>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="202"/>
        <source>Play Sounds</source>
        <translation>Töne abspielen</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="219"/>
        <source>Ferrily • Android USB transfer</source>
        <translation>Ferrily • Android-Übertragung per USB</translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="279"/>
        <source>%1 · USB connected</source>
        <translation>%1 · per USB verbunden</translation>
    </message>
</context>
<context>
    <name>ferrily::Breadcrumb</name>
    <message>
        <location filename="../app/breadcrumb.cpp" line="59"/>
        <source>Reading…</source>
        <translation>Wird gelesen …</translation>
    </message>
    <message>
        <location filename="../app/breadcrumb.cpp" line="60"/>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
    <message numerus="yes">
        <location filename="../app/breadcrumb.cpp" line="62"/>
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
        <location filename="../app/content.cpp" line="48"/>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>ferrily::DesktopNotifier</name>
    <message>
        <location filename="../app/notifier.cpp" line="55"/>
        <source>Show Ferrily</source>
        <translation>Ferrily zeigen</translation>
    </message>
</context>
<context>
    <name>ferrily::FileList</name>
    <message>
        <location filename="../app/file_table_model.cpp" line="93"/>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <location filename="../app/file_table_model.cpp" line="95"/>
        <source>Modified</source>
        <translation>Geändert</translation>
    </message>
    <message>
        <location filename="../app/file_table_model.cpp" line="97"/>
        <source>Size</source>
        <translation>Größe</translation>
    </message>
</context>
<context>
    <name>ferrily::FileMenu</name>
    <message>
        <location filename="../app/file_menu.cpp" line="29"/>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="37"/>
        <source>Save as…</source>
        <translation>Sichern unter …</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="45"/>
        <source>New Folder…</source>
        <translation>Neuer Ordner …</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="52"/>
        <source>Rename…</source>
        <translation>Umbenennen …</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="57"/>
        <source>Delete…</source>
        <translation>Löschen …</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="63"/>
        <location filename="../app/file_menu.cpp" line="96"/>
        <source>Copy Name</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="88"/>
        <source>Save to %1</source>
        <translation>In „%1“ sichern</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="95"/>
        <source>Copy Names</source>
        <translation>Namen kopieren</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="156"/>
        <source>Delete “%1” from your phone?</source>
        <translation>„%1“ vom Telefon löschen?</translation>
    </message>
    <message numerus="yes">
        <location filename="../app/file_menu.cpp" line="157"/>
        <source>Delete %Ln items from your phone?</source>
        <translation>
            <numerusform>%Ln Objekt vom Telefon löschen?</numerusform>
            <numerusform>%Ln Objekte vom Telefon löschen?</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="158"/>
        <source>Your phone has no trash, so this can’t be undone.</source>
        <translation>Ihr Telefon hat keinen Papierkorb, das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="160"/>
        <source>Everything in it is deleted too. Your phone has no trash, so this can’t be undone.</source>
        <translation>Sein ganzer Inhalt wird mitgelöscht. Ihr Telefon hat keinen Papierkorb, das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="163"/>
        <source>Folders are deleted with everything in them. Your phone has no trash, so this can’t be undone.</source>
        <translation>Ordner werden mit ihrem ganzen Inhalt gelöscht. Ihr Telefon hat keinen Papierkorb, das lässt sich nicht rückgängig machen.</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="166"/>
        <source>Delete from Phone</source>
        <translation>Vom Telefon löschen</translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="171"/>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
</context>
<context>
    <name>ferrily::Files</name>
    <message>
        <location filename="../app/files.cpp" line="94"/>
        <source>Go up one folder  %1</source>
        <translation>Einen Ordner nach oben  %1</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="117"/>
        <source>Filter folder</source>
        <translation>Ordner filtern</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="151"/>
        <source>New folder  %1</source>
        <translation>Neuer Ordner  %1</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="158"/>
        <source>Refresh  %1</source>
        <translation>Aktualisieren  %1</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="209"/>
        <source>Send to phone</source>
        <translation>An Telefon senden</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="220"/>
        <source>Save as…</source>
        <translation>Sichern unter …</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="222"/>
        <source>Choose a different folder for this copy</source>
        <translation>Einen anderen Ordner für diese Kopie wählen</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="265"/>
        <source>Reading files…</source>
        <translation>Dateien werden gelesen …</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="268"/>
        <source>No matching files</source>
        <translation>Keine passenden Dateien</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="271"/>
        <source>Drop files here</source>
        <translation>Dateien hier ablegen</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="288"/>
        <source>Save selected files in %1</source>
        <translation>Ausgewählte Dateien in %1 sichern</translation>
    </message>
    <message numerus="yes">
        <location filename="../app/files.cpp" line="292"/>
        <source>%Ln selected</source>
        <translation>
            <numerusform>%Ln ausgewählt</numerusform>
            <numerusform>%Ln ausgewählt</numerusform>
        </translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="295"/>
        <source>Installer copied</source>
        <translation>Installer kopiert</translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="295"/>
        <source>Android app…</source>
        <translation>Android-App …</translation>
    </message>
</context>
<context>
    <name>ferrily::NameDialog</name>
    <message>
        <location filename="../app/name_dialog.cpp" line="21"/>
        <location filename="../app/name_dialog.cpp" line="50"/>
        <source>Rename</source>
        <translation>Umbenennen</translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="21"/>
        <source>New Folder</source>
        <translation>Neuer Ordner</translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="27"/>
        <source>New name for “%1”:</source>
        <translation>Neuer Name für „%1“:</translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="28"/>
        <source>Name of the new folder in “%1”:</source>
        <translation>Name des neuen Ordners in „%1“:</translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="50"/>
        <source>Create</source>
        <translation>Anlegen</translation>
    </message>
</context>
<context>
    <name>ferrily::Offline</name>
    <message>
        <location filename="../app/offline.cpp" line="105"/>
        <source>Getting started</source>
        <translation>Erste Schritte</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="110"/>
        <source>Select File transfer</source>
        <translation>Dateiübertragung wählen</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="111"/>
        <source>If prompted, tap the USB notification on Android and choose File transfer. Use a cable that supports data.</source>
        <translation>Tippen Sie, falls gefragt, auf Android auf die USB-Benachrichtigung und wählen Sie „Dateiübertragung“. Nutzen Sie ein Kabel, das Daten überträgt.</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="114"/>
        <source>Drag files in either direction</source>
        <translation>Dateien in beide Richtungen ziehen</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="118"/>
        <source>Choose Share → Ferrily. Your files go to the receiving folder %1.</source>
        <translation>Wählen Sie „Teilen“ → Ferrily. Ihre Dateien landen im Empfangsordner %1.</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="117"/>
        <source>Send from your phone</source>
        <translation>Vom Telefon senden</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="125"/>
        <source>No internet or debugging needed.</source>
        <translation>Ohne Internet und ohne Debugging.</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="136"/>
        <source>Direct USB transfer   ·   Works offline</source>
        <translation>Direkt per USB   ·   Funktioniert offline</translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="150"/>
        <source>Connect your Android phone</source>
        <translation>Android-Telefon verbinden</translation>
    </message>
</context>
<context>
    <name>ferrily::Options</name>
    <message>
        <location filename="../app/options.cpp" line="64"/>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="73"/>
        <source>Android app %1</source>
        <translation>Android-App %1</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="79"/>
        <source>Automatically receive phone shares</source>
        <translation>Vom Telefon Geteiltes automatisch empfangen</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="96"/>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="99"/>
        <source>Use Downloads</source>
        <translation>Downloads nutzen</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="108"/>
        <source>Phone connected</source>
        <translation>Telefon verbunden</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="110"/>
        <source>Files received</source>
        <translation>Dateien empfangen</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="113"/>
        <source>Show this window when a phone connects</source>
        <translation>Fenster zeigen, wenn ein Telefon verbunden wird</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="122"/>
        <source>Notify when files arrive or a long copy ends</source>
        <translation>Melden, wenn Dateien ankommen oder lange Kopien enden</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="135"/>
        <source>Android app</source>
        <translation>Android-App</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="145"/>
        <source>Open the APK in Downloads on the phone, approve installation, then open Ferrily. Versions before 1.4 can’t report their version.</source>
        <translation>Öffnen Sie auf dem Telefon die APK in „Downloads“, erlauben Sie die Installation und öffnen Sie dann Ferrily. Versionen vor 1.4 melden ihre Version nicht.</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="153"/>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="176"/>
        <source>Fart</source>
        <translation>Pups</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="177"/>
        <source>Ping</source>
        <translation>Ping</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="177"/>
        <source>Pop</source>
        <translation>Plopp</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="178"/>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="187"/>
        <source>Play sound</source>
        <translation>Ton abspielen</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="188"/>
        <source>Play the sound for “%1”</source>
        <translation>Ton für „%1“ abspielen</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="216"/>
        <source>Verify installer</source>
        <translation>Installer prüfen</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="216"/>
        <source>Copy installer</source>
        <translation>Installer kopieren</translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="253"/>
        <source>This copy of Ferrily came without the Android installer.</source>
        <translation>Diese Ferrily-Kopie enthält keinen Android-Installer.</translation>
    </message>
</context>
<context>
    <name>ferrily::Receiver</name>
    <message>
        <location filename="../app/receiver.cpp" line="65"/>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="78"/>
        <source>Auto</source>
        <translation>Auto</translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="81"/>
        <source>Automatically receive new phone shares</source>
        <translation>Neues vom Telefon automatisch empfangen</translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="109"/>
        <source>Checking…</source>
        <translation>Wird geprüft …</translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="111"/>
        <source>Retry</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="112"/>
        <source>Receive now</source>
        <translation>Jetzt empfangen</translation>
    </message>
</context>
<context>
    <name>ferrily::Side</name>
    <message>
        <location filename="../app/side.cpp" line="152"/>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="161"/>
        <source>ON YOUR PHONE</source>
        <translation>AUF DEM TELEFON</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="256"/>
        <source>Preferences</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="269"/>
        <source>Open Orvel website</source>
        <translation>Website von Orvel öffnen</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="270"/>
        <source>Visit Orvel</source>
        <translation>Orvel besuchen</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="291"/>
        <source>Quillet</source>
        <translation>Quillet</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="306"/>
        <source>Connect your phone first</source>
        <translation>Verbinden Sie zuerst Ihr Telefon</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="307"/>
        <source>Open or drop files into /%1</source>
        <translation>Öffnen oder Dateien ablegen in /%1</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="314"/>
        <source>%1 free of %2</source>
        <translation>%1 von %2 frei</translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="334"/>
        <source>Android phone</source>
        <translation>Android-Telefon</translation>
    </message>
</context>
<context>
    <name>ferrily::SoundSwitch</name>
    <message>
        <location filename="../app/sound_switch.cpp" line="44"/>
        <source>Transfer sounds</source>
        <translation>Übertragungstöne</translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="45"/>
        <source>Play a different sound for connection and delivery</source>
        <translation>Eigene Töne für Verbinden und Empfangen abspielen</translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="72"/>
        <source>Off</source>
        <translation>Aus</translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="72"/>
        <source>On</source>
        <translation>An</translation>
    </message>
</context>
<context>
    <name>ferrily::StatusBar</name>
    <message>
        <location filename="../app/status_bar.cpp" line="60"/>
        <source>Stop</source>
        <translation>Stopp</translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="87"/>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="99"/>
        <source>Dismiss</source>
        <translation>Schließen</translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="125"/>
        <source>%1%</source>
        <translation>%1 %</translation>
    </message>
</context>
<context>
    <name>ferrily::Window</name>
    <message>
        <location filename="../app/app_delegate.cpp" line="81"/>
        <source>Ferrily</source>
        <translation>Ferrily</translation>
    </message>
</context>
</TS>
