-- The catalogue table Details: one row per video, its 32 columns in table order, and the indexes
-- on Title and Category. The program runs this script when it creates its default catalogue or
-- finds a catalogue without Details; scripts/run.sh runs it through `rkdb sql FILE -f`.
CREATE TABLE Details (
    Title VARCHAR(50) NOT NULL,
    Category VARCHAR(30),
    Director VARCHAR(20),
    Producer VARCHAR(20),
    Format VARCHAR(20),
    Runtime VARCHAR(20),
    User1 VARCHAR(30),
    User2 VARCHAR(30),
    User3 VARCHAR(30),
    User4 VARCHAR(30),
    Rated VARCHAR(20),
    Rating VARCHAR(20),
    Summary MEMO,
    Star1 VARCHAR(30),
    Star2 VARCHAR(30),
    Star3 VARCHAR(30),
    Star4 VARCHAR(30),
    Year VARCHAR(20),
    Speed VARCHAR(20),
    Sound VARCHAR(20),
    Close_cap VARCHAR(20),
    Content VARCHAR(20),
    Price VARCHAR(20),
    Marked BOOLEAN,
    Multiset VARCHAR(20),
    Tapes VARCHAR(20),
    Av_clip VARCHAR(20),
    Picture VARCHAR(20),
    Surround VARCHAR(20),
    Clipfile VARCHAR(100),
    Display VARCHAR(20),
    ID VARCHAR(20)
);
CREATE INDEX ByTitle ON Details (Title);
CREATE INDEX ByCategory ON Details (Category);
