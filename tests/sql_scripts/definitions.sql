-- ALTER TABLE, DROP TABLE, TRUNCATE, RENAME, CREATE INDEX and DROP INDEX.

-- ok 0
create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
-- ok 3
insert into films values ('Heat', 1995, 'Crime'), ('Ran', 1985, 'Drama'), ('Brazil', 1985, 'Drama');

-- ALTER TABLE ... ADD: new columns start with their default, or empty.
-- ok 0
alter table films add (rating integer default 3, seen boolean);
-- rows
-- title | year | category | rating | seen
-- Brazil | 1985 | Drama | 3 | NULL
-- Heat | 1995 | Crime | 3 | NULL
-- Ran | 1985 | Drama | 3 | NULL
select * from films order by title;
-- ok 1
insert into films (title) values ('Alien');
-- rows
-- rating
-- 3
select rating from films where title = 'Alien';
-- error 30351
alter table films add (year integer);

-- MODIFY changes a definition and keeps the values; a row the new definition refuses (Alien
-- has no category) stops it and leaves the table as it was.
-- error 30347
alter table films modify (category varchar(30) not null default 'None');
-- ok 1
update films set category = 'None' where category is null;
-- ok 0
alter table films modify (category varchar(30) not null default 'None');
-- error 30026
insert into films (title, category) values ('Nope', null);
-- ok 1
update films set category = 'A category of thirty chars...' where title = 'Heat';
-- error 30259
alter table films modify (nosuch integer);

-- DROP removes columns and the values with them.
-- ok 0
alter table films drop (seen);
-- ok 0
alter table films drop column rating;
-- error 30259
alter table films drop (nosuch);
-- rows
-- title | year | category
-- Alien | NULL | None
-- Brazil | 1985 | Drama
-- Heat | 1995 | A category of thirty chars...
-- Ran | 1985 | Drama
select * from films order by title;

-- RENAME of a column and of the table.
-- ok 0
alter table films rename column year to released;
-- ok 0
alter table films rename category to genre;
-- rows
-- title | released | genre
-- Ran | 1985 | Drama
select title, released, genre from films where title = 'Ran';
-- ok 0
alter table films rename to movies;
-- rows
-- n
-- 4
select count(*) as n from movies;
-- error 30352
alter table movies rename column genre kind;
-- error 30252
alter table movies select (x integer);
-- error 30253
alter table movies change (x integer);
-- error 30152
alter;

-- CREATE INDEX with ASC, DESC and NOCASE; a unique index refuses a second key.
-- ok 0
create index by_released on movies (released desc, genre nocase);
-- ok 0
create unique index by_genre_title on movies (genre asc, title);
-- rows
-- title
-- Heat
-- Ran
-- Brazil
select title from movies where released is not null order by released desc, title desc;
-- ok 0
create unique index by_name on movies (title nocase);
-- error 30319
insert into movies (title, genre) values ('Heat', 'x');
-- Both forms of DROP INDEX.
-- ok 0
drop index movies.by_released;
-- ok 0
drop index by_genre_title on movies;
-- error 20021
drop index movies.by_released;
-- error 30148
create;
-- error 30268
create unique x on movies (title);
-- error 30269
create index on movies (title);
-- error 30271
create index i2 movies (title);
-- error 30273
create index i2 on movies title;
-- error 30278
drop index;

-- TRUNCATE empties a table and keeps it.
-- ok 0
truncate table movies;
-- rows
-- n
-- 0
select count(*) as n from movies;
-- ok 1
insert into movies (title) values ('After');
-- ok 0
truncate movies;
-- error 30161
truncate;

-- RENAME [TABLE] old TO new.
-- ok 0
rename table movies to films;
-- ok 0
rename films to movies;
-- error 30355
rename movies films;
-- error 30353
rename;
-- error 20134
rename table nosuch to other;

-- DROP TABLE: a missing table is no error, with or without IF EXISTS.
-- ok 0
drop table if exists nosuch;
-- ok 0
drop table nosuch;
-- ok 0
drop table movies;
-- error 10303
select * from movies;
-- error 30485
drop table if nosuch;
-- error 30150
drop;
