<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ByteCount</name>
    <message numerus="yes">
        <source>%n bytes</source>
        <translation>
            <numerusform>%n byte</numerusform>
            <numerusform>%n bytes</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Eraser</name>
    <message numerus="yes">
        <source>%n of %1 files and folders were deleted; the others are still on your phone.</source>
        <extracomment>%n is how many were deleted, %1 how many there were in all.</extracomment>
        <translation>
            <numerusform>%n of %1 files and folders was deleted; the others are still on your phone.</numerusform>
            <numerusform>%n of %1 files and folders were deleted; the others are still on your phone.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Inbox</name>
    <message numerus="yes">
        <source>%n shares couldn’t be received: %1. Receive now tries again.</source>
        <extracomment>%1 lists the files by name.</extracomment>
        <translation>
            <numerusform>%n share couldn’t be received: %1. Receive now tries again.</numerusform>
            <numerusform>%n shares couldn’t be received: %1. Receive now tries again.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n shares were incomplete, the phone is still writing them: %1. They arrive once finished.</source>
        <extracomment>%1 lists the files by name.</extracomment>
        <translation>
            <numerusform>%n share was incomplete, the phone is still writing it: %1. It arrives once finished.</numerusform>
            <numerusform>%n shares were incomplete, the phone is still writing them: %1. They arrive once finished.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ferrily::Model</name>
    <message numerus="yes">
        <source>Deleted %n items</source>
        <translation>
            <numerusform>Deleted %n item</numerusform>
            <numerusform>Deleted %n items</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files copied</source>
        <translation>
            <numerusform>%n file copied</numerusform>
            <numerusform>%n files copied</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Import %Ln new photos and videos…</source>
        <translation>
            <numerusform>Import %Ln new photo or video…</numerusform>
            <numerusform>Import %Ln new photos and videos…</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln photos and videos imported</source>
        <translation>
            <numerusform>%Ln photo or video imported</numerusform>
            <numerusform>%Ln photos and videos imported</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln were already here</source>
        <translation>
            <numerusform>%Ln was already here</numerusform>
            <numerusform>%Ln were already here</numerusform>
        </translation>
    </message>
</context>
</TS>
