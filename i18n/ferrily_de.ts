<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de" sourcelanguage="en">
<context>
    <name>AppDelegate</name>
    <message>
        <location filename="../app/app_delegate.cpp" line="39"/>
        <source>A copy is still in progress</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="41"/>
        <source>Wait for the transfer to finish to avoid an incomplete copy. To stop it, click Stop in the window.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="45"/>
        <source>Keep copying</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>Drag</name>
    <message>
        <location filename="../app/drag.cpp" line="40"/>
        <source>Reconnect the phone and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="155"/>
        <source>The copy failed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="170"/>
        <source>phone file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="321"/>
        <source>Ferrily could not prepare the files for the drop.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="342"/>
        <source>The drop target could not wait for this copy. Use Save as… instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="345"/>
        <source>Copying to your file manager</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/drag.cpp" line="363"/>
        <source>Copied for the drop</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileList</name>
    <message>
        <location filename="../app/file_table_model.cpp" line="124"/>
        <source>%1 at %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>FileManager</name>
    <message>
        <location filename="../app/file_manager.cpp" line="85"/>
        <source>No file manager could open %1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_manager.cpp" line="102"/>
        <source>No program could open %1.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SoundSwitch</name>
    <message>
        <location filename="../app/sound_switch.cpp" line="31"/>
        <source>Sound off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="32"/>
        <source>Sound on</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Announcer</name>
    <message>
        <location filename="../app/announcer.cpp" line="76"/>
        <source>Files received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="81"/>
        <source>Copy stopped</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="84"/>
        <source>Copy failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="87"/>
        <source>Copy finished</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/announcer.cpp" line="91"/>
        <source>Show in Folder</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::AppDelegate</name>
    <message>
        <location filename="../app/app_delegate.cpp" line="139"/>
        <source>Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="140"/>
        <location filename="../app/app_delegate.cpp" line="141"/>
        <source>About Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="142"/>
        <source>Ferrily %1
Android USB transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="145"/>
        <location filename="../app/app_delegate.cpp" line="205"/>
        <source>Preferences…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="148"/>
        <location filename="../app/app_delegate.cpp" line="207"/>
        <source>Quick Start</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="151"/>
        <source>Hide Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="160"/>
        <location filename="../app/app_delegate.cpp" line="210"/>
        <source>Quit Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="164"/>
        <source>Edit</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="166"/>
        <source>Undo</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="169"/>
        <source>Cut</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="172"/>
        <source>Copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="175"/>
        <source>Paste</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="178"/>
        <source>Select All</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="182"/>
        <source>Window</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="183"/>
        <location filename="../app/app_delegate.cpp" line="196"/>
        <source>Show Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="186"/>
        <source>Minimize</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="189"/>
        <source>Close</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="194"/>
        <source>Waiting for USB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="198"/>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="201"/>
        <source>Play Sounds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="218"/>
        <source>Ferrily • Android USB transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/app_delegate.cpp" line="278"/>
        <source>%1 · USB connected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Breadcrumb</name>
    <message>
        <location filename="../app/breadcrumb.cpp" line="59"/>
        <source>Reading…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/breadcrumb.cpp" line="60"/>
        <source>%1 of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location filename="../app/breadcrumb.cpp" line="62"/>
        <source>%Ln items</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ferrily::Content</name>
    <message>
        <location filename="../app/content.cpp" line="48"/>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::DesktopNotifier</name>
    <message>
        <location filename="../app/notifier.cpp" line="55"/>
        <source>Show Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::FileList</name>
    <message>
        <location filename="../app/file_table_model.cpp" line="93"/>
        <source>Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_table_model.cpp" line="95"/>
        <source>Modified</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_table_model.cpp" line="97"/>
        <source>Size</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::FileMenu</name>
    <message>
        <location filename="../app/file_menu.cpp" line="28"/>
        <source>Open</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="36"/>
        <source>Save as…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="38"/>
        <source>Show in Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="44"/>
        <source>New Folder…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="51"/>
        <source>Rename…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="56"/>
        <source>Delete…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="62"/>
        <location filename="../app/file_menu.cpp" line="95"/>
        <source>Copy Name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="87"/>
        <source>Save to %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="94"/>
        <source>Copy Names</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="155"/>
        <source>Delete “%1” from your phone?</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location filename="../app/file_menu.cpp" line="156"/>
        <source>Delete %Ln items from your phone?</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="157"/>
        <source>Your phone has no trash, so this can’t be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="159"/>
        <source>Everything in it is deleted too. Your phone has no trash, so this can’t be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="162"/>
        <source>Folders are deleted with everything in them. Your phone has no trash, so this can’t be undone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="165"/>
        <source>Delete from Phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/file_menu.cpp" line="170"/>
        <source>Delete</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Files</name>
    <message>
        <location filename="../app/files.cpp" line="93"/>
        <source>Go up one folder  %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="116"/>
        <source>Filter folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="150"/>
        <source>New folder  %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="155"/>
        <source>Refresh  %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="206"/>
        <source>Send to phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="211"/>
        <source>Save to computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="217"/>
        <source>Save as…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="219"/>
        <source>Choose a different folder for this copy</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="262"/>
        <source>Reading files…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="265"/>
        <source>No matching files</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="268"/>
        <source>Drop files here</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="269"/>
        <source>Drag files or folders from your file manager.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="285"/>
        <source>Save selected files in %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message numerus="yes">
        <location filename="../app/files.cpp" line="289"/>
        <source>%Ln selected</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="292"/>
        <source>Installer copied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/files.cpp" line="292"/>
        <source>Android app…</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::NameDialog</name>
    <message>
        <location filename="../app/name_dialog.cpp" line="21"/>
        <location filename="../app/name_dialog.cpp" line="50"/>
        <source>Rename</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="21"/>
        <source>New Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="27"/>
        <source>New name for “%1”:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="28"/>
        <source>Name of the new folder in “%1”:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/name_dialog.cpp" line="50"/>
        <source>Create</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Offline</name>
    <message>
        <location filename="../app/offline.cpp" line="104"/>
        <source>Getting started</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="109"/>
        <source>Select File transfer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="110"/>
        <source>If prompted, tap the USB notification on Android and choose File transfer. Use a cable that supports data.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="113"/>
        <source>Drag files in either direction</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="114"/>
        <source>Drag files between your file manager and any folder on your phone.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="116"/>
        <source>Send from your phone</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="117"/>
        <source>Choose Share → Ferrily. Your files go to the receiving folder on this computer.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="124"/>
        <source>No internet or debugging needed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="135"/>
        <source>Direct USB transfer   ·   Works offline</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/offline.cpp" line="149"/>
        <source>Connect your Android phone</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Options</name>
    <message>
        <location filename="../app/options.cpp" line="63"/>
        <source>Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="72"/>
        <source>Android app %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="77"/>
        <source>Receive on this computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="78"/>
        <source>Automatically receive phone shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="95"/>
        <source>Change…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="98"/>
        <source>Use Downloads</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="107"/>
        <source>Phone connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="109"/>
        <source>Files received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="112"/>
        <source>Show this window when a phone connects</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="116"/>
        <source>Reconnect USB if your file manager blocks access</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="121"/>
        <source>Notify when files arrive or a long copy ends</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="134"/>
        <source>Android app</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="144"/>
        <source>Open the APK in Downloads on the phone, approve installation, then open Ferrily. Versions before 1.4 can’t report their version.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="152"/>
        <source>Done</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="175"/>
        <source>Fart</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="176"/>
        <source>Ping</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="176"/>
        <source>Pop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="177"/>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="186"/>
        <source>Play sound</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="187"/>
        <source>Play the sound for “%1”</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="214"/>
        <source>Reconnecting can interrupt a photo import. Closing this window keeps Ferrily in the system tray. Quitting stops transfers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="216"/>
        <source>Reconnecting can interrupt a photo import. Closing this window quits Ferrily and stops transfers.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="223"/>
        <source>Verify installer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="223"/>
        <source>Copy installer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/options.cpp" line="260"/>
        <source>This copy of Ferrily came without the Android installer.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Receiver</name>
    <message>
        <location filename="../app/receiver.cpp" line="46"/>
        <source>Receive on this computer</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="64"/>
        <source>Change…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="77"/>
        <source>Auto</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="80"/>
        <source>Automatically receive new phone shares</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="108"/>
        <source>Checking…</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="110"/>
        <source>Retry</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/receiver.cpp" line="111"/>
        <source>Receive now</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Side</name>
    <message>
        <location filename="../app/side.cpp" line="152"/>
        <source>Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="161"/>
        <source>ON YOUR PHONE</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="256"/>
        <source>Preferences</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="269"/>
        <source>Open Orvel website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="270"/>
        <source>Visit Orvel</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="291"/>
        <source>Quillet</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="306"/>
        <source>Connect your phone first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="307"/>
        <source>Open or drop files into /%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="314"/>
        <source>%1 free of %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/side.cpp" line="334"/>
        <source>Android phone</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::SoundSwitch</name>
    <message>
        <location filename="../app/sound_switch.cpp" line="44"/>
        <source>Transfer sounds</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="45"/>
        <source>Play a different sound for connection and delivery</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="72"/>
        <source>Off</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/sound_switch.cpp" line="72"/>
        <source>On</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::StatusBar</name>
    <message>
        <location filename="../app/status_bar.cpp" line="59"/>
        <source>Stop</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="86"/>
        <source>Reconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="89"/>
        <source>Show in Folder</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="98"/>
        <source>Dismiss</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <location filename="../app/status_bar.cpp" line="124"/>
        <source>%1%</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ferrily::Window</name>
    <message>
        <location filename="../app/app_delegate.cpp" line="81"/>
        <source>Ferrily</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
