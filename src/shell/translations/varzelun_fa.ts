<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa_IR" sourcelanguage="en">
<context>
    <name>Refusal</name>
    <message>
        <source>The card database %1 is open in Access or another program; close it there and try again.</source>
        <translation>بانك %1 در اكسس يا برنامه ديگري باز است؛ آن را آنجا ببنديد و دوباره امتحان كنيد.</translation>
    </message>
    <message>
        <source>The import was cancelled; nothing was written to %1.</source>
        <translation>وارد كردن لغو شد؛ چيزي در بانك %1 نوشته نشد.</translation>
    </message>
    <message>
        <source>The word is empty; %1 keeps no card without a word.</source>
        <translation>كلمه خالي است؛ بانك %1 كارت بي كلمه نمي پذيرد.</translation>
    </message>
    <message>
        <source>The text is too long for its column in %1.</source>
        <translation>اين متن براي ستون خود در بانك %1 بلند است.</translation>
    </message>
    <message>
        <source>%1 is read-only; it cannot be changed.</source>
        <translation>فايل %1 فقط خواندني است و تغيير نمي كند.</translation>
    </message>
    <message>
        <source>Another program is changing %1; try again in a moment.</source>
        <translation>برنامه ديگري در حال تغيير بانك %1 است؛ كمي بعد دوباره امتحان كنيد.</translation>
    </message>
    <message>
        <source>The card is no longer in %1; nothing was changed.</source>
        <translation>اين كارت ديگر در بانك %1 نيست؛ چيزي تغيير نكرد.</translation>
    </message>
    <message>
        <source>The text is not UTF-8; %1 was not changed.</source>
        <translation>اين متن UTF-8 نيست؛ بانك %1 تغيير نكرد.</translation>
    </message>
    <message>
        <source>The work on %1 could not be done.</source>
        <translation>كار با بانك %1 انجام نشد.</translation>
    </message>
    <message>
        <source>The number must be a whole number; %1 was not changed.</source>
        <translation>شماره بايد عدد صحيح باشد؛ بانك %1 تغيير نكرد.</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::CardPane</name>
    <message numerus="yes">
        <source>%n cards selected</source>
        <translation>
            <numerusform>%n كارت انتخاب شده است</numerusform>
        </translation>
    </message>
    <message>
        <source>New card</source>
        <translation>كارت تازه</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::CardsModel</name>
    <message>
        <source>Word</source>
        <translation>كلمه</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>ترجمه</translation>
    </message>
    <message>
        <source>Synonym</source>
        <translation>مترادف</translation>
    </message>
    <message>
        <source>Explanation</source>
        <translation>توضيحات</translation>
    </message>
    <message>
        <source>Sentences</source>
        <translation>جملات</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>شماره</translation>
    </message>
    <message>
        <source>Due position</source>
        <translation>نوبت</translation>
    </message>
    <message>
        <source>new card “%1”</source>
        <translation>كارت تازه «%1»</translation>
    </message>
    <message>
        <source>edit of “%1”</source>
        <translation>ويرايش «%1»</translation>
    </message>
    <message>
        <source>removal of “%1”</source>
        <translation>حذف «%1»</translation>
    </message>
    <message numerus="yes">
        <source>removal of %n cards</source>
        <translation>
            <numerusform>حذف %n كارت</numerusform>
        </translation>
    </message>
    <message>
        <source>with the ID %1</source>
        <translation>با شناسه %1</translation>
    </message>
    <message>
        <source>“%1”</source>
        <translation>«%1»</translation>
    </message>
    <message>
        <source>The %1 is not undone: another program changed the card %2 in %3 since.</source>
        <translation>%1 برگردانده نشد: برنامه ديگري از آن پس كارت %2 را در بانك %3 تغيير داده است.</translation>
    </message>
    <message>
        <source>The %1 is not redone: another program changed the card %2 in %3 since.</source>
        <translation>%1 دوباره انجام نشد: برنامه ديگري از آن پس كارت %2 را در بانك %3 تغيير داده است.</translation>
    </message>
    <message>
        <source>The card&apos;s place in the order of the review: 1 is the next card shown</source>
        <translation>جاي كارت در ترتيب مرور: 1 كارت بعدي است كه نشان داده مي شود</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::CardsWindow</name>
    <message>
        <source>Cards - %1</source>
        <translation>كارت ها - %1</translation>
    </message>
    <message>
        <source>No card database is open. Open one or make a new one.</source>
        <translation>هيچ بانك كارتي باز نيست. يك بانك را باز كنيد يا بانك تازه اي بسازيد.</translation>
    </message>
    <message>
        <source>Open card database...</source>
        <translation>باز كردن بانك كارت...</translation>
    </message>
    <message>
        <source>New card database...</source>
        <translation>بانك كارت تازه...</translation>
    </message>
    <message>
        <source>Search:</source>
        <translation>جستجو:</translation>
    </message>
    <message>
        <source>Search the cards</source>
        <translation>جستجو در كارت ها</translation>
    </message>
    <message>
        <source>A word or part of a meaning</source>
        <translation>كلمه يا بخشي از معني</translation>
    </message>
    <message>
        <source>Number of cards</source>
        <translation>تعداد كارت ها</translation>
    </message>
    <message>
        <source>Cards table</source>
        <translation>جدول كارت ها</translation>
    </message>
    <message>
        <source>Message</source>
        <translation>پيام</translation>
    </message>
    <message>
        <source>Details...</source>
        <translation>جزئيات...</translation>
    </message>
    <message>
        <source>The details of the message</source>
        <translation>جزئيات پيام</translation>
    </message>
    <message>
        <source>New card</source>
        <translation>كارت تازه</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>حذف</translation>
    </message>
    <message>
        <source>Remove the selected cards</source>
        <translation>حذف كارت هاي انتخاب شده</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>برگرداندن</translation>
    </message>
    <message>
        <source>Undo the last change</source>
        <translation>برگرداندن آخرين تغيير</translation>
    </message>
    <message>
        <source>Import...</source>
        <translation>وارد كردن...</translation>
    </message>
    <message>
        <source>Import cards from CSV</source>
        <translation>وارد كردن كارت ها از CSV</translation>
    </message>
    <message>
        <source>Export...</source>
        <translation>خروجي...</translation>
    </message>
    <message>
        <source>Write the cards to CSV</source>
        <translation>نوشتن كارت ها در CSV</translation>
    </message>
    <message>
        <source>%1 - Cards - %2</source>
        <translation>%1 - كارت ها - %2</translation>
    </message>
    <message numerus="yes">
        <source>%n card(s)</source>
        <translation>
            <numerusform>%n كارت</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 of %2 cards</source>
        <translation>%1 از %2 كارت</translation>
    </message>
    <message>
        <source>Remove the card “%1”?</source>
        <translation>كارت «%1» حذف شود؟</translation>
    </message>
    <message numerus="yes">
        <source>Remove %n card(s)?</source>
        <translation>
            <numerusform>%n كارت حذف شوند؟</numerusform>
        </translation>
    </message>
    <message>
        <source>Access database</source>
        <translation>بانك اكسس</translation>
    </message>
    <message>
        <source>The file %1 exists. Make the new card database in its place?</source>
        <translation>فايل %1 هست. به جاي آن بانك تازه ساخته شود؟</translation>
    </message>
    <message>
        <source>Making the new card database...</source>
        <translation>ساختن بانك تازه...</translation>
    </message>
    <message>
        <source>Importing cards...</source>
        <translation>وارد كردن كارت ها...</translation>
    </message>
    <message>
        <source>%1 new cards, %2 updated, %3 left out.</source>
        <translation>%1 كارت تازه، %2 كارت به روز شده، %3 كنار گذاشته.</translation>
    </message>
    <message>
        <source>The file %1 exists. Write over it?</source>
        <translation>فايل %1 هست. به جاي آن نوشته شود؟</translation>
    </message>
    <message>
        <source>%1 cards written to %2.</source>
        <translation>%1 كارت در %2 نوشته شد.</translation>
    </message>
    <message>
        <source>Cards shown</source>
        <translation>كارت هاي نمايش داده شده</translation>
    </message>
    <message>
        <source>Due in the next batch</source>
        <translation>دسته بعدي مرور</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>انجام دوباره</translation>
    </message>
    <message>
        <source>Redo the last undone change</source>
        <translation>انجام دوباره آخرين تغيير برگردانده شده</translation>
    </message>
    <message numerus="yes">
        <source>The removal of %n card(s) cannot be undone: it is too large to keep.</source>
        <translation>
            <numerusform>حذف %n كارت را نمي توان برگرداند: براي نگه داشتن بيش از اندازه بزرگ است.</numerusform>
        </translation>
    </message>
    <message>
        <source>Undo the edits of this row (Ctrl+Z)</source>
        <translation>برگرداندن ويرايش هاي اين رديف (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Undo %1 (Ctrl+Z)</source>
        <translation>برگرداندن %1 (Ctrl+Z)</translation>
    </message>
    <message>
        <source>Redo %1 (Ctrl+Shift+Z)</source>
        <translation>انجام دوباره %1 (Ctrl+Shift+Z)</translation>
    </message>
    <message>
        <source>import of %1</source>
        <translation>وارد كردن %1</translation>
    </message>
    <message>
        <source>The import cannot be undone: it is too large to keep.</source>
        <translation>اين وارد كردن را نمي توان برگرداند: براي نگه داشتن بيش از اندازه بزرگ است.</translation>
    </message>
    <message>
        <source>All cards</source>
        <translation>همه كارت ها</translation>
    </message>
    <message>
        <source>Word lists</source>
        <translation>فهرست هاي كلمات</translation>
    </message>
    <message>
        <source>All files</source>
        <translation>همه فايل ها</translation>
    </message>
    <message>
        <source>Repeated words</source>
        <translation>كلمه هاي تكراري</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::ImportDialog</name>
    <message>
        <source>Import cards</source>
        <translation>وارد كردن كارت ها</translation>
    </message>
    <message>
        <source>What the import does</source>
        <translation>نتيجه وارد كردن</translation>
    </message>
    <message>
        <source>Update existing cards</source>
        <translation>به روز كردن كارت هاي موجود</translation>
    </message>
    <message>
        <source>Import</source>
        <translation>وارد كن</translation>
    </message>
    <message>
        <source>This list cannot be imported:</source>
        <translation>اين فهرست وارد نمي شود:</translation>
    </message>
    <message>
        <source>New cards: %1
Updated cards: %2
Left out: %3</source>
        <translation>كارت تازه: %1
كارت به روز شده: %2
كنار گذاشته: %3</translation>
    </message>
    <message>
        <source>Word</source>
        <translation>كلمه</translation>
    </message>
    <message>
        <source>Meaning</source>
        <translation>ترجمه</translation>
    </message>
    <message>
        <source>Synonym</source>
        <translation>مترادف</translation>
    </message>
    <message>
        <source>Explanation</source>
        <translation>توضيحات</translation>
    </message>
    <message>
        <source>Sentences</source>
        <translation>جملات</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>شناسه</translation>
    </message>
    <message>
        <source>Number</source>
        <translation>شماره</translation>
    </message>
    <message>
        <source>Leave out</source>
        <translation>وارد نشود</translation>
    </message>
    <message>
        <source>Kind of list</source>
        <translation>نوع فهرست</translation>
    </message>
    <message>
        <source>Text separated by commas, semicolons or tabs</source>
        <translation>متن جدا شده با ويرگول، نقطه ويرگول يا تب</translation>
    </message>
    <message>
        <source>Text export of Anki</source>
        <translation>خروجي متني Anki</translation>
    </message>
    <message>
        <source>File of KWordQuiz or Parley (.kvtml)</source>
        <translation>فايل KWordQuiz يا Parley (.kvtml)</translation>
    </message>
    <message>
        <source>Kind of list:</source>
        <translation>نوع فهرست:</translation>
    </message>
    <message>
        <source>Separator</source>
        <translation>جدا كننده</translation>
    </message>
    <message>
        <source>Separator:</source>
        <translation>جدا كننده:</translation>
    </message>
    <message>
        <source>Where each column goes</source>
        <translation>جاي هر ستون در كارت</translation>
    </message>
    <message>
        <source>The first cards as they will be imported:</source>
        <translation>نخستين كارت ها، همان گونه كه وارد مي شوند:</translation>
    </message>
    <message>
        <source>Refused lines</source>
        <translation>سطرهاي پذيرفته نشده</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>سطر</translation>
    </message>
    <message>
        <source>Why it is refused</source>
        <translation>چرا پذيرفته نشد</translation>
    </message>
    <message>
        <source>Comma</source>
        <translation>ويرگول</translation>
    </message>
    <message>
        <source>Semicolon</source>
        <translation>نقطه ويرگول</translation>
    </message>
    <message>
        <source>Tab</source>
        <translation>تب</translation>
    </message>
    <message>
        <source>The character %1</source>
        <translation>نويسه %1</translation>
    </message>
    <message>
        <source>Column %1</source>
        <translation>ستون %1</translation>
    </message>
    <message>
        <source>Where column %1 goes</source>
        <translation>جاي ستون %1</translation>
    </message>
    <message>
        <source>Two columns go to %1: choose another place for one of them.</source>
        <translation>دو ستون به %1 مي روند: براي يكي از آن ها جاي ديگري برگزينيد.</translation>
    </message>
    <message>
        <source>No column goes to %1: choose the column of the words.</source>
        <translation>هيچ ستوني به %1 نمي رود: ستون كلمه ها را برگزينيد.</translation>
    </message>
    <message>
        <source>Refused lines: %1</source>
        <translation>سطرهاي پذيرفته نشده: %1</translation>
    </message>
    <message>
        <source>(the first %1 are shown)</source>
        <translation>(%1 سطر نخست نشان داده شده است)</translation>
    </message>
    <message>
        <source>This list cannot be imported: %1 of its lines are refused.</source>
        <translation>اين فهرست وارد نمي شود: %1 سطر آن پذيرفته نشده است.</translation>
    </message>
    <message>
        <source>The word is empty.</source>
        <translation>كلمه خالي است.</translation>
    </message>
    <message>
        <source>The word is longer than 255 characters.</source>
        <translation>كلمه بلندتر از 255 نويسه است.</translation>
    </message>
    <message>
        <source>The text is not UTF-8.</source>
        <translation>متن UTF-8 نيست؛ فايل را با UTF-8 ذخيره كنيد.</translation>
    </message>
    <message>
        <source>The list is empty.</source>
        <translation>فهرست خالي است.</translation>
    </message>
    <message>
        <source>The list holds only its header line.</source>
        <translation>فهرست جز سطر عنوان چيزي ندارد.</translation>
    </message>
    <message>
        <source>The line has %1 fields, the header %2.</source>
        <translation>اين سطر %1 ستون دارد و سطر عنوان %2 ستون.</translation>
    </message>
    <message>
        <source>The line has %1 fields, the column map %2.</source>
        <translation>اين سطر %1 ستون دارد و جاي ستون ها %2 ستون.</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::LongTask</name>
    <message>
        <source>Cancel</source>
        <translation>انصراف</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::NewDeckDialog</name>
    <message>
        <source>New card database</source>
        <translation>بانك كارت تازه</translation>
    </message>
    <message>
        <source>Access database</source>
        <translation>بانك اكسس</translation>
    </message>
    <message>
        <source>Database file:</source>
        <translation>فايل بانك:</translation>
    </message>
    <message>
        <source>Word list (optional):</source>
        <translation>فهرست كلمات (اختياري):</translation>
    </message>
    <message>
        <source>Deck name</source>
        <translation>نام بانك</translation>
    </message>
    <message>
        <source>The file&apos;s name</source>
        <translation>نام فايل</translation>
    </message>
    <message>
        <source>Deck name:</source>
        <translation>نام بانك:</translation>
    </message>
    <message>
        <source>Review period in minutes</source>
        <translation>دوره زماني به دقيقه</translation>
    </message>
    <message>
        <source>Review period (minutes):</source>
        <translation>دوره زماني (دقيقه):</translation>
    </message>
    <message>
        <source>Cards shown at a time</source>
        <translation>تعداد نمايش كارت</translation>
    </message>
    <message>
        <source>Cards shown at a time:</source>
        <translation>تعداد نمايش كارت:</translation>
    </message>
    <message>
        <source>Message period in minutes</source>
        <translation>نمايش پيام به دقيقه</translation>
    </message>
    <message>
        <source>Message period (minutes):</source>
        <translation>نمايش پيام (دقيقه):</translation>
    </message>
</context>
<context>
    <name>varzelun::shell::TForm1</name>
    <message>
        <source>Cards...</source>
        <translation>كارت ها...</translation>
    </message>
</context>
</TS>
