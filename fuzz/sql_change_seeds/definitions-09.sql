create table films (title varchar(30) not null, year integer, category varchar(10), primary key (title));
create index by_released on movies (released desc, genre nocase);
create unique index by_genre_title on movies (genre asc, title);
select title from movies where released is not null order by released desc, title desc;
create unique index by_name on movies (title nocase);
insert into movies (title, genre) values ('Heat', 'x')
