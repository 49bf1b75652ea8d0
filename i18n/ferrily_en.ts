<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>ferrily::Breadcrumb</name>
    <message numerus="yes">
        <source>%Ln items</source>
        <translation>
            <numerusform>%Ln item</numerusform>
            <numerusform>%Ln items</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ferrily::FileMenu</name>
    <message numerus="yes">
        <source>Delete %Ln items from your phone?</source>
        <translation>
            <numerusform>Delete %Ln item from your phone?</numerusform>
            <numerusform>Delete %Ln items from your phone?</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ferrily::Files</name>
    <message numerus="yes">
        <source>%Ln selected</source>
        <translation>
            <numerusform>%Ln selected</numerusform>
            <numerusform>%Ln selected</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ferrily::ImportDialog</name>
    <message numerus="yes">
        <source>%Ln new photos and videos</source>
        <translation>
            <numerusform>%Ln new photo or video</numerusform>
            <numerusform>%Ln new photos and videos</numerusform>
        </translation>
    </message>
</context>
</TS>
